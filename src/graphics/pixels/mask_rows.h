// The rows of the mask transitions' composition, entries of the pixel tables (ops.h) like the
// other operations, at 15/16 and 32 bits over direct pixel memory: where the mask holds only 0 and
// 255 each pixel is taken whole from the old row or the new one, nothing blended. The reference
// form is written here once; the instruction-set forms give the same pixels bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/pixels/formats.h"
#include "graphics/pixels/simd_dispatch.h"

namespace kova::pixels {

// n pixels d[i] := s[i] where m[i] is not 0, else o[i]; all rows walked forward, d meeting
// neither o nor s.
using TPickFn = void (*)(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m, int32_t n);

namespace {

template <int Bytes>
void PickReference(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const ptrdiff_t at = ptrdiff_t(i) * Bytes;
    StorePixel<Bytes>(d + at, LoadPixel<Bytes>((m[i] != 0 ? s : o) + at));
  }
}

}  // namespace

// The rows of one instruction set, by bytes per pixel (2 and 4; the other entries are empty).
struct TMaskRows {
  TPickFn pick[5] = {};
};

// The rows of a level: the reference forms for Scalar, the vector forms where the level has them.
TMaskRows MaskRows(TSimdLevel level);

}  // namespace kova::pixels
