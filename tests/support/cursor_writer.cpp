/*
 * Writes pointer, icon and animated pointer files for tests. CursorImageBytes turns one
 * CursorImage into the bytes its directory entry points at, either its PNG or a bitmap packed row
 * by row. BuildCursor encodes every image first so the sizes are known, then writes entries with
 * running offsets and appends the bodies in the same order. BuildAnimatedCursor nests finished
 * pointer files in RIFF chunks.
 */
#include "support/cursor_writer.h"

#include <iterator>
#include <string>

#include "support/le_writer.h"

namespace kova::test {
namespace {

// Rounds a row up to whole 32-bit words: 17 pixels at 1 bit take 4 bytes, 3 pixels at 24 bits take
// 12.
size_t RowBytes(int32_t width, int32_t bits) { return (size_t(width) * size_t(bits) + 31) / 32 * 4; }

// One row of `bits`-bit values, padded to whole 32-bit words.
std::vector<uint8_t> PackRow(const uint32_t* values, int32_t width, int32_t bits) {
  std::vector<uint8_t> row(RowBytes(width, bits), 0);
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t v = values[x];
    switch (bits) {
      // 1-bit pixels fill each byte from its high bit, pixel 0 in bit 7; at 4 bits the even pixel
      // takes the high nibble. Bits above the depth are dropped.
      case 1: row[size_t(x) / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
      case 4: row[size_t(x) / 2] |= uint8_t(x % 2 ? v & 0x0F : (v & 0x0F) << 4); break;
      case 8: row[size_t(x)] = uint8_t(v); break;
      case 16:
        row[size_t(x) * 2] = uint8_t(v);
        row[size_t(x) * 2 + 1] = uint8_t(v >> 8);
        break;
      case 24:
        for (int i = 0; i < 3; ++i) row[size_t(x) * 3 + size_t(i)] = uint8_t(v >> (8 * i));
        break;
      default:
        for (int i = 0; i < 4; ++i) row[size_t(x) * 4 + size_t(i)] = uint8_t(v >> (8 * i));
    }
  }
  return row;
}

void Chunk(LeWriter& w, const char* id, const std::vector<uint8_t>& body) {
  w.Raw(std::string(id, 4)).U32(uint32_t(body.size())).Raw(body);
  // The recorded size excludes the pad byte, which keeps the next chunk at an even offset.
  if (body.size() % 2) w.U8(0);
}

}  // namespace

std::vector<uint8_t> CursorImageBytes(const CursorImage& image) {
  if (!image.png.empty()) return image.png;
  const int32_t w = image.width, h = image.height;
  const uint32_t colours = image.bits <= 8 ? uint32_t(image.palette.size()) : 0;
  LeWriter out;
  // The height is doubled because colour rows and AND mask share one bitmap; the image size below
  // counts both even when write_mask is false.
  out.U32(40).I32(w).I32(h * 2).U16(1).U16(image.bits).U32(0);
  out.U32(uint32_t((RowBytes(w, image.bits) + RowBytes(w, 1)) * size_t(h)));
  out.I32(0).I32(0).U32(colours).U32(0);
  for (uint32_t c : image.palette) out.U8(uint8_t(c)).U8(uint8_t(c >> 8)).U8(uint8_t(c >> 16)).U8(0);
  for (int32_t y = h - 1; y >= 0; --y) out.Raw(PackRow(image.pixels.data() + size_t(y) * size_t(w), w, image.bits));
  if (image.write_mask) {
    // Mask values past the end of mask stay 0 and extra values are ignored.
    std::vector<uint32_t> bits(size_t(w) * size_t(h), 0);
    for (size_t i = 0; i < image.mask.size() && i < bits.size(); ++i) bits[i] = image.mask[i];
    for (int32_t y = h - 1; y >= 0; --y) out.Raw(PackRow(bits.data() + size_t(y) * size_t(w), w, 1));
  }
  return out.Bytes();
}

std::vector<uint8_t> BuildCursor(const std::vector<CursorImage>& images, uint16_t type) {
  std::vector<std::vector<uint8_t>> bodies;
  for (const CursorImage& image : images) bodies.push_back(CursorImageBytes(image));
  LeWriter out;
  out.U16(0).U16(type).U16(uint16_t(images.size()));
  // Image data starts after the 6-byte header and the 16-byte entries: with two images the first
  // lies at 38, the second at 38 plus the first body's size.
  size_t offset = CursorEntryAt(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const CursorImage& image = images[i];
    out.U8(uint8_t(image.width)).U8(uint8_t(image.height));  // 256 is written as 0
    out.U8(image.bits <= 8 && image.png.empty() ? uint8_t(image.palette.size()) : 0).U8(0);
    // A pointer file keeps the hot spot here; any other type gets one plane and the bit count.
    out.U16(type == 2 ? image.hot_x : 1).U16(type == 2 ? image.hot_y : image.bits);
    out.U32(uint32_t(bodies[i].size())).U32(uint32_t(offset));
    offset += bodies[i].size();
  }
  for (const auto& body : bodies) out.Raw(body);
  return out.Bytes();
}

CursorImage HandCursor() {
  // 'X' black, '.' white, ' ' transparent (the mask's bit set over black).
  static const char* const kRows[] = {
      "      XX",
      "     X..X",
      "     X..X",
      "     X..X",
      "     X..X",
      "     X..XXX",
      "     X..X..XXX",
      "     X..X..X..XX",
      "     X..X..X..X.X",
      "  XX X..X..X..X..X",
      " X..XX........X..X",
      " X...X...........X",
      "  X..X...........X",
      "   X.............X",
      "   X.............X",
      "    X...........X",
      "    X...........X",
      "     X.........X",
      "     X.........X",
      "      X.......X",
      "      XXXXXXXXX",
  };
  CursorImage c;
  c.width = c.height = 32;
  c.bits = 1;
  c.palette = {0x000000, 0xFFFFFF};
  c.pixels.assign(32 * 32, 0);
  // Every cell starts transparent (mask 1 over black), so rows shorter than 32 leave the rest
  // clear.
  c.mask.assign(32 * 32, 1);
  for (size_t y = 0; y < std::size(kRows); ++y) {
    for (size_t x = 0; kRows[y][x]; ++x) {
      if (kRows[y][x] == ' ') continue;
      // A drawn cell clears its mask bit and takes palette index 1 (white) for '.' and 0 (black)
      // for 'X'.
      c.pixels[y * 32 + x] = kRows[y][x] == '.' ? 1 : 0;
      c.mask[y * 32 + x] = 0;
    }
  }
  c.hot_x = kHandHotX;
  c.hot_y = kHandHotY;
  return c;
}

std::vector<uint8_t> BuildAnimatedCursor(const std::vector<std::vector<uint8_t>>& frames, uint32_t jiffies) {
  LeWriter info;  // an odd-sized title, padded
  info.Raw("INFO");
  Chunk(info, "INAM", {'k', 'o', 'v', 'a', 0});
  LeWriter header;
  // The 36-byte header gives the frame count as both frames and steps, one step per frame; the
  // size and depth fields are zero.
  header.U32(36).U32(uint32_t(frames.size())).U32(uint32_t(frames.size()));
  header.U32(0).U32(0).U32(0).U32(0).U32(jiffies).U32(1);  // frames are pointer files
  LeWriter rates;
  for (size_t i = 0; i < frames.size(); ++i) rates.U32(jiffies);
  LeWriter list;
  list.Raw("fram");
  for (const auto& frame : frames) Chunk(list, "icon", frame);
  LeWriter body;
  body.Raw("ACON");
  Chunk(body, "LIST", info.Bytes());
  Chunk(body, "anih", header.Bytes());
  Chunk(body, "rate", rates.Bytes());
  Chunk(body, "LIST", list.Bytes());
  LeWriter out;
  Chunk(out, "RIFF", body.Bytes());
  return out.Bytes();
}

}  // namespace kova::test
