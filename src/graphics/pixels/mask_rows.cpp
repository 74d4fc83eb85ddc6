// The mask composition's rows: the reference forms (mask_rows.h) at 15/16 and 32 bits, and the
// vector forms with SSE2 and AVX2 (compiled for AVX2 here, called only when the processor has it).
#include "graphics/pixels/mask_rows.h"


#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kova::pixels {

namespace {

#if defined(__SSE2__)
// The picks: each pixel's mask byte spread over its pixel's bytes, compared with 0, and the old or
// the new pixel taken by that; two vectors a turn, the end of the row by the reference. Where a
// turn's mask values are all 0, or none is, only the one row is read (large areas of one picture
// then cost a copy).

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Pick16(__m128i keep, __m128i o, __m128i s) {
  return _mm_or_si128(_mm_and_si128(keep, o), _mm_andnot_si128(keep, s));
}

// 32 bits: eight pixels a turn, four a vector.
void Pick32Sse2(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m, int32_t n) {
  const __m128i z = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + i));
    const __m128i keep = _mm_cmpeq_epi8(_mm_unpacklo_epi8(bytes, bytes), z);
    const ptrdiff_t at = ptrdiff_t(i) * 4;
    const int kept = _mm_movemask_epi8(keep);
    if (kept == 0xFFFF || kept == 0) {
      const uint8_t* from = kept != 0 ? o : s;
      Store16(d + at, Load16(from + at));
      Store16(d + at + 16, Load16(from + at + 16));
      continue;
    }
    const __m128i k0 = _mm_unpacklo_epi16(keep, keep), k1 = _mm_unpackhi_epi16(keep, keep);
    Store16(d + at, Pick16(k0, Load16(o + at), Load16(s + at)));
    Store16(d + at + 16, Pick16(k1, Load16(o + at + 16), Load16(s + at + 16)));
  }
  PickReference<4>(d + ptrdiff_t(i) * 4, o + ptrdiff_t(i) * 4, s + ptrdiff_t(i) * 4, m + i, n - i);
}

// 16 bits: sixteen pixels a turn, eight a vector.
void Pick16Sse2(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m, int32_t n) {
  const __m128i z = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i keep = _mm_cmpeq_epi8(Load16(m + i), z);
    const ptrdiff_t at = ptrdiff_t(i) * 2;
    const int kept = _mm_movemask_epi8(keep);
    if (kept == 0xFFFF || kept == 0) {
      const uint8_t* from = kept != 0 ? o : s;
      Store16(d + at, Load16(from + at));
      Store16(d + at + 16, Load16(from + at + 16));
      continue;
    }
    const __m128i k0 = _mm_unpacklo_epi8(keep, keep), k1 = _mm_unpackhi_epi8(keep, keep);
    Store16(d + at, Pick16(k0, Load16(o + at), Load16(s + at)));
    Store16(d + at + 16, Pick16(k1, Load16(o + at + 16), Load16(s + at + 16)));
  }
  PickReference<2>(d + ptrdiff_t(i) * 2, o + ptrdiff_t(i) * 2, s + ptrdiff_t(i) * 2, m + i, n - i);
}

__attribute__((target("avx2"))) inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void Store32(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// 32 bits: sixteen pixels a turn, eight a vector.
__attribute__((target("avx2"))) void Pick32Avx2(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m,
                                                int32_t n) {
  const __m256i z = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
    const ptrdiff_t at = ptrdiff_t(i) * 4;
    const int kept = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    if (kept == 0xFFFF || kept == 0) {
      const uint8_t* from = kept != 0 ? o : s;
      Store32(d + at, Load32(from + at));
      Store32(d + at + 32, Load32(from + at + 32));
      continue;
    }
    const __m256i m0 = _mm256_cvtepu8_epi32(bytes);
    const __m256i m1 = _mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8));
    Store32(d + at, _mm256_blendv_epi8(Load32(s + at), Load32(o + at), _mm256_cmpeq_epi32(m0, z)));
    Store32(d + at + 32, _mm256_blendv_epi8(Load32(s + at + 32), Load32(o + at + 32), _mm256_cmpeq_epi32(m1, z)));
  }
  PickReference<4>(d + ptrdiff_t(i) * 4, o + ptrdiff_t(i) * 4, s + ptrdiff_t(i) * 4, m + i, n - i);
}

// 16 bits: thirty-two pixels a turn, sixteen a vector.
__attribute__((target("avx2"))) void Pick16Avx2(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m,
                                                int32_t n) {
  const __m256i z = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i bytes = Load32(m + i);
    const ptrdiff_t at = ptrdiff_t(i) * 2;
    const int kept = _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, z));
    if (kept == -1 || kept == 0) {
      const uint8_t* from = kept != 0 ? o : s;
      Store32(d + at, Load32(from + at));
      Store32(d + at + 32, Load32(from + at + 32));
      continue;
    }
    const __m256i m0 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes));
    const __m256i m1 = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1));
    Store32(d + at, _mm256_blendv_epi8(Load32(s + at), Load32(o + at), _mm256_cmpeq_epi16(m0, z)));
    Store32(d + at + 32, _mm256_blendv_epi8(Load32(s + at + 32), Load32(o + at + 32), _mm256_cmpeq_epi16(m1, z)));
  }
  PickReference<2>(d + ptrdiff_t(i) * 2, o + ptrdiff_t(i) * 2, s + ptrdiff_t(i) * 2, m + i, n - i);
}

#endif

}  // namespace

TMaskRows MaskRows(TSimdLevel level) {
  TMaskRows r;
  r.pick[2] = PickReference<2>;
  r.pick[4] = PickReference<4>;
#if defined(__SSE2__)
  if (level == TSimdLevel::Sse2) {
    r.pick[2] = Pick16Sse2;
    r.pick[4] = Pick32Sse2;
  } else if (level == TSimdLevel::Avx2) {
    r.pick[2] = Pick16Avx2;
    r.pick[4] = Pick32Avx2;
  }
#endif
  return r;
}

}  // namespace kova::pixels
