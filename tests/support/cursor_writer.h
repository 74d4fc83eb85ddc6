// Windows pointer files for test fixtures, written byte by byte from the format: an icon
// directory (reserved 0, type, count, 16-byte entries with the hot spot and the image's size and
// offset) followed by its images, each a bitmap (a 40-byte information header, the colour table,
// the colour rows and the 1-bit AND mask, rows bottom-up, the height counting both) or a PNG
// file; and animated pointers: RIFF "ACON" files (an "INFO" list, "anih", "rate" and the "fram"
// list of "icon" chunks, each a whole pointer file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kova::test {

struct CursorImage {
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 32;             // 1, 4, 8, 16, 24 or 32 (the bitmap's depth; 16 for files to refuse)
  std::vector<uint32_t> palette;  // 0xRRGGBB, at 8 bits or fewer
  // Top row first: palette indexes at 8 bits or fewer, else 0xAARRGGBB (alpha written at 32 bits).
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> mask;      // top row first, 1 = the AND bit set; empty: every bit 0
  bool write_mask = true;         // false: the image ends after its colour rows
  std::vector<uint8_t> png;       // not empty: the image is these bytes (a PNG file) instead
  uint16_t hot_x = 0, hot_y = 0;
};

// The bytes of one image as a directory entry points at them.
std::vector<uint8_t> CursorImageBytes(const CursorImage& image);
// A pointer file (type 2) or icon file (type 1) of the images in order.
std::vector<uint8_t> BuildCursor(const std::vector<CursorImage>& images, uint16_t type = 2);
// Where entry i of a directory lies; its image's size is at +8 and offset at +12.
constexpr size_t CursorEntryAt(size_t i) { return 6 + 16 * i; }

// A 32 x 32 pointing hand at 1 bit: a black outline filled white, transparent around it, its hot
// spot (kHandHotX, kHandHotY) at the fingertip. The demo's buttons and the opening logo's label show it.
CursorImage HandCursor();
inline constexpr uint16_t kHandHotX = 6, kHandHotY = 0;

// An animated pointer of the frames (whole pointer files), each shown `jiffies` 1/60 s.
std::vector<uint8_t> BuildAnimatedCursor(const std::vector<std::vector<uint8_t>>& frames, uint32_t jiffies = 6);

}  // namespace kova::test
