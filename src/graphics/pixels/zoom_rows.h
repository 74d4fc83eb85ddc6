// The rows of enlarging stretches, entries of the pixel tables (ops.h) like the other operations,
// at 15/16 and 32 bits: where a stretched row's source columns never fall and rise by at most one
// from each destination pixel to the next (an unmirrored stretch that magnifies, as a zoom or the
// blocks of a mosaic), each source pixel is spread over its run of destination pixels from a few
// loads, with no gather. The reference form is written here once; the instruction-set forms give
// the same pixels bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/pixels/formats.h"
#include "graphics/pixels/simd_dispatch.h"

namespace kova::pixels {

// out[i] := pixel cols[i] of `row` for i < n, where the columns spread (Spreads below). `row` is
// the start of a source row: the vector forms may read any of its columns 0 .. cols[n - 1], none
// past it.
using TSpreadFn = void (*)(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t n);

// Whether the columns never fall and rise by at most one from each to the next.
inline bool Spreads(const int32_t* cols, int32_t n) {
  for (int32_t i = 1; i < n; ++i) {
    if (uint32_t(cols[i] - cols[i - 1]) > 1) return false;
  }
  return true;
}

namespace {

template <int Bytes>
void SpreadReference(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t n) {
  for (int32_t i = 0; i < n; ++i) StorePixel<Bytes>(out + ptrdiff_t(i) * Bytes, LoadPixel<Bytes>(row + ptrdiff_t(cols[i]) * Bytes));
}

}  // namespace

// The rows of one instruction set, by bytes per pixel (2 and 4; the other entries are empty).
struct TZoomRows {
  TSpreadFn spread[5] = {};
};

// The rows of a level: the reference forms for Scalar, the vector forms where the level has them.
TZoomRows ZoomRows(TSimdLevel level);

}  // namespace kova::pixels
