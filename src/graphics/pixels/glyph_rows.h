// The rows that lay a cached glyph's whole blocks of pixels over a colour surface and its coverage
// surface (the text's glyph drawing), entries of the pixel tables (ops.h): written once in plain
// C++ as the reference, with SSE2 and AVX2 forms that give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/pixels/simd_dispatch.h"

namespace kova::pixels {

// Blocks are this many pixels wide; a row's stride is a whole number of them.
inline constexpr int32_t kGlyphBlock = 16;

// rows rows of stride pixels (15/16 or 32 bits), each plane's next row its pitch on. Per pixel,
// with a the alpha byte: a plain glyph's colour becomes color_value where a is above 0 and its
// coverage max(coverage, a); a stamp's colour becomes its `set` pixel where a (its written mask, 0
// or 255) is set and its coverage coverage | a. A stamp's `set` pixels are 0 where its mask is.
struct TGlyphBlocks {
  uint8_t* color = nullptr;
  ptrdiff_t color_pitch = 0;
  uint8_t* cover = nullptr;
  ptrdiff_t cover_pitch = 0;
  const uint8_t* set = nullptr;  // the stamp's colours
  ptrdiff_t set_pitch = 0;
  const uint8_t* alpha = nullptr;
  ptrdiff_t alpha_pitch = 0;
  int32_t stride = 0;
  int64_t rows = 0;
  uint32_t color_value = 0;  // a plain glyph's colour (cut to the pixel's size)
};
using TGlyphBlockFn = void (*)(const TGlyphBlocks& b);

// By bytes per pixel (2 and 4; the other entries are empty).
struct TGlyphRows {
  TGlyphBlockFn plain[5] = {};
  TGlyphBlockFn stamp[5] = {};
};

// The rows of a level: the reference forms for Scalar.
TGlyphRows GlyphRows(TSimdLevel level);

}  // namespace kova::pixels
