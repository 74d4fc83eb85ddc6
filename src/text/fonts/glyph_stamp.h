// What the glyph drawing keeps of a glyph between draws (font_pixel_draw.cpp), so that drawing a
// cached glyph again runs straight rows of whole blocks of pixels:
// - the coverage with its rows padded with blank pixels to a multiple of kStampBlock (a plain
//   glyph's solid routine writes the colour where it is above 0);
// - the stamp of its last edged drawing: what the shadow, border and body routines leave in the
//   pixels they write, drawn once on blank surfaces. Every one of those writes sets the coverage to
//   255 and the colour to a value that does not depend on the pixel before, so the stamp, laid over
//   any surfaces, gives the pixels the routines would.
// A padded pixel is written back as it was, so a row runs a block at a time with nothing left
// over. Both are kept as surfaces, so that a glyph alone in its part of a page composes straight
// from them (word_draw.cpp). Internal to the text layer.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/surfaces/dibx.h"

namespace kova {

// Pixels of one block: rows are padded to a multiple of it.
inline constexpr int32_t kStampBlock = 16;
// Glyphs (grown by their edges) larger than this on a side take the plain routines instead.
inline constexpr int32_t kStampMaxSide = 96;

inline int32_t StampStride(int32_t width) { return (width + kStampBlock - 1) / kStampBlock * kStampBlock; }

// The coverage in padded rows, an 8-bit surface `stride` wide (the solid routine writes where it
// is above 0).
struct TPaddedGlyph {
  bool made = false;
  int32_t stride = 0;
  TDIBX alpha;
};

// One edged drawing: the edge widths, the colour pixels and the colour surface's depth it was made
// for; the box it covers (the body's border box joined with the shadow's, from the body's border
// box's top-left) in padded rows; per pixel, the coverage it leaves (255 where it writes, else 0,
// an 8-bit surface) and the colour it writes there (0 elsewhere, a surface of that depth).
struct TGlyphStamp {
  int32_t border = 0, shadow = 0, bits = 0;
  uint32_t text = 0, edge = 0, shade = 0;
  int32_t width = 0, height = 0, stride = 0;
  TDIBX cover;
  TDIBX color;
};

struct TGlyphDrawCache {
  TPaddedGlyph padded;
  // The last stamp made (a draw put off may hold an earlier one).
  std::shared_ptr<const TGlyphStamp> stamp;
};

}  // namespace kova
