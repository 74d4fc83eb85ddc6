// The enlarging stretches' rows: the reference forms (zoom_rows.h) at 15/16 and 32 bits, and the
// vector forms with SSE2 and AVX2 (compiled for AVX2 here, called only when the processor has it).
#include "graphics/pixels/zoom_rows.h"

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kova::pixels {

namespace {

#if defined(__SSE2__)
// A vector of pixels a turn: where its columns are all one (within a mosaic's block) that pixel
// is stored as a whole vector, else the pixels one by one.
template <int Bytes>
void SpreadSse2(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t n) {
  constexpr int32_t kLanes = 16 / Bytes;
  int32_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    if (cols[i] == cols[i + kLanes - 1]) {
      const uint32_t p = LoadPixel<Bytes>(row + ptrdiff_t(cols[i]) * Bytes);
      const __m128i v = Bytes == 4 ? _mm_set1_epi32(int32_t(p)) : _mm_set1_epi16(int16_t(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ptrdiff_t(i) * Bytes), v);
    } else {
      SpreadReference<Bytes>(out + ptrdiff_t(i) * Bytes, row, cols + i, kLanes);
    }
  }
  SpreadReference<Bytes>(out + ptrdiff_t(i) * Bytes, row, cols + i, n - i);
}

// Eight 32-bit pixels a turn: their columns lie within eight of the first, so one load of the
// eight source pixels from there (or from the eighth before the last column, where the row ends
// sooner) and a permute by the columns put them in place.
__attribute__((target("avx2"))) inline void Turn8x4(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t i,
                                                    int32_t last) {
  const int32_t base = std::min(cols[i], last - 7);
  const __m256i at =
      _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i)), _mm256_set1_epi32(base));
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + ptrdiff_t(base) * 4));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + ptrdiff_t(i) * 4), _mm256_permutevar8x32_epi32(v, at));
}

// Sixteen 16-bit pixels a turn, as two halves of eight: each half's eight source pixels loaded
// into its own lane as above, and a byte shuffle by the columns (each 2c, 2c + 1) puts them in
// place.
__attribute__((target("avx2"))) inline void Turn16x2(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t i,
                                                     int32_t last) {
  const int32_t b0 = std::min(cols[i], last - 7), b1 = std::min(cols[i + 8], last - 7);
  const __m256i v = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + ptrdiff_t(b0) * 2))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + ptrdiff_t(b1) * 2)), 1);
  const __m256i c0 =
      _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i)), _mm256_set1_epi32(b0));
  const __m256i c1 =
      _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i + 8)), _mm256_set1_epi32(b1));
  // The pack interleaves the halves' quarters; the permute puts each half in its lane.
  const __m256i at = _mm256_permute4x64_epi64(_mm256_packus_epi32(c0, c1), 0xD8);
  const __m256i control = _mm256_add_epi16(_mm256_mullo_epi16(at, _mm256_set1_epi16(0x0202)), _mm256_set1_epi16(0x0100));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + ptrdiff_t(i) * 2), _mm256_shuffle_epi8(v, control));
}

// The row in turns, the last ending at the row's end over pixels already written; a row shorter
// than a turn, or from a source row narrower than eight pixels, by the reference.
template <int Bytes, void (*Turn)(uint8_t*, const uint8_t*, const int32_t*, int32_t, int32_t)>
__attribute__((target("avx2"))) void SpreadAvx2(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t n) {
  constexpr int32_t kTurn = 32 / Bytes;
  const int32_t last = n > 0 ? cols[n - 1] : 0;
  if (n < kTurn || last < 7) {
    SpreadReference<Bytes>(out, row, cols, n);
    return;
  }
  int32_t i = 0;
  for (; i + kTurn <= n; i += kTurn) Turn(out, row, cols, i, last);
  if (i < n) Turn(out, row, cols, n - kTurn, last);
}
#endif

}  // namespace

TZoomRows ZoomRows(TSimdLevel level) {
  TZoomRows r;
  r.spread[2] = SpreadReference<2>;
  r.spread[4] = SpreadReference<4>;
#if defined(__SSE2__)
  if (level == TSimdLevel::Sse2) {
    r.spread[2] = SpreadSse2<2>;
    r.spread[4] = SpreadSse2<4>;
  } else if (level == TSimdLevel::Avx2) {
    r.spread[2] = SpreadAvx2<2, Turn16x2>;
    r.spread[4] = SpreadAvx2<4, Turn8x4>;
  }
#endif
  return r;
}

}  // namespace kova::pixels
