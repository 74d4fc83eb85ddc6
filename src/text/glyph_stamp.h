// What the glyph drawing keeps of a glyph between draws (font_pixel_draw.cpp), so that drawing a
// cached glyph again runs straight rows of whole blocks of pixels:
// - the coverage with its rows padded with blank pixels to a multiple of kStampBlock, and, per
//   pixel, whether the solid routine leaves the colour pixel as it is (the mask of a plain glyph);
// - the stamp of its last edged drawing: what the shadow, border and body routines leave in the
//   pixels they write, drawn once on blank surfaces. Every one of those writes sets the coverage to
//   255 and the colour to a value that does not depend on the pixel before, so the stamp, laid over
//   any surfaces, gives the pixels the routines would.
// A padded pixel is written back as it was, so a row runs a block at a time with nothing left
// over. Internal to the text layer.
#pragma once

#include <cstdint>
#include <vector>

namespace kova {

// Pixels of one block: rows are padded to a multiple of it.
inline constexpr int32_t kStampBlock = 16;
// Glyphs (grown by their edges) larger than this on a side take the plain routines instead.
inline constexpr int32_t kStampMaxSide = 96;

inline int32_t StampStride(int32_t width) { return (width + kStampBlock - 1) / kStampBlock * kStampBlock; }

// The coverage in padded rows (the solid routine writes where it is above 0).
struct TPaddedGlyph {
  bool made = false;
  int32_t stride = 0;
  std::vector<uint8_t> alpha;
};

// One edged drawing: the edge widths, the colour pixels and the pixel size it was made for; the
// box it covers (the body's border box joined with the shadow's, from the body's border box's
// top-left) in padded rows; per pixel, the coverage it leaves (255 where it writes, else 0) and
// the colour it writes there (0 elsewhere), in pixels of 2 or of 4 bytes.
struct TGlyphStamp {
  bool made = false;
  int32_t border = 0, shadow = 0, bytes = 0;
  uint32_t text = 0, edge = 0, shade = 0;
  int32_t width = 0, height = 0, stride = 0;
  std::vector<uint8_t> cover;
  std::vector<uint16_t> set16;
  std::vector<uint32_t> set32;
};

struct TGlyphDrawCache {
  TPaddedGlyph padded;
  TGlyphStamp stamp;
};

}  // namespace kova
