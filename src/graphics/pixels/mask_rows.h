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

// A graded mask row whose values repeat every `period` columns (m[x] = m[x + period]), a period
// that is a multiple of the level's group (TMaskRows::group), is weighed once into a plan of
// PlanBytes(period, bytes a pixel) bytes aligned to 64: each vector's weights as its blend
// multiplies them, for the first min(n, period) pixels. Then for each destination row that the
// mask row serves, n pixels d[i] := the mask rule onto a copy (ops.h, TOp::Mask): o[i] where m[i]
// is 0 (or, with skip_equal, where o[i] equals s[i]), s[i] where m[i] is 255, else the blend of
// o[i] and s[i] by m[i]; all rows walked forward, d meeting neither o nor s, m the row the plan
// was weighed from.
// A small plan stays in the nearest cache while the rows stream past it. With `stream` the row is
// written past the caches where it can be (fenced before the mix returns): for compositions that
// write more than the caches hold.
using TWeighFn = void (*)(uint8_t* plan, const uint8_t* m, int32_t n);
using TMixFn = void (*)(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m, const uint8_t* plan,
                        int32_t period, int32_t n, uint8_t skip_equal, uint8_t stream);
// Four bytes of plan for each byte of a pixel (a 32-bit pixel's eight weights and roundings of
// 16 bits, a 5-6-5 pixel's pair and its k), and a vector's more.
constexpr size_t PlanBytes(int32_t period, int32_t bytes) {
  return period > 0 ? size_t(period) * size_t(bytes) * 4 + 64 : 64;
}

// The rows of one instruction set: the picks by bytes per pixel (2 and 4; the other entries are
// empty); the weighed mixes and their weighing by format, only where the level has them (else the
// mask rule onto a copy, TOp::Mask's over row, serves).
struct TMaskRows {
  TPickFn pick[5] = {};
  TWeighFn weigh[kFormatCount] = {};
  TMixFn mix[kFormatCount] = {};
  int32_t group = 1;  // pixels a plan's group weighs
};

// The rows of a level: the reference forms for Scalar, the vector forms where the level has them.
TMaskRows MaskRows(TSimdLevel level);

}  // namespace kova::pixels
