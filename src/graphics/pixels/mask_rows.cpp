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

// Two vectors a turn: eight pixels at 32 bits, sixteen at 16.
template <int Bytes>
void PickSse2(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m, int32_t n) {
  constexpr int32_t kTurn = 32 / Bytes;
  const __m128i z = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + kTurn <= n; i += kTurn) {
    // A byte a pixel at 16 bits; at 32 each mask byte twice, so that the halves spread to pixels.
    __m128i keep;
    if constexpr (Bytes == 4) {
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + i));
      keep = _mm_cmpeq_epi8(_mm_unpacklo_epi8(bytes, bytes), z);
    } else {
      keep = _mm_cmpeq_epi8(Load16(m + i), z);
    }
    const ptrdiff_t at = ptrdiff_t(i) * Bytes;
    const int kept = _mm_movemask_epi8(keep);
    if (kept == 0xFFFF || kept == 0) {
      const uint8_t* from = kept != 0 ? o : s;
      Store16(d + at, Load16(from + at));
      Store16(d + at + 16, Load16(from + at + 16));
      continue;
    }
    const __m128i k0 = Bytes == 4 ? _mm_unpacklo_epi16(keep, keep) : _mm_unpacklo_epi8(keep, keep);
    const __m128i k1 = Bytes == 4 ? _mm_unpackhi_epi16(keep, keep) : _mm_unpackhi_epi8(keep, keep);
    Store16(d + at, Pick16(k0, Load16(o + at), Load16(s + at)));
    Store16(d + at + 16, Pick16(k1, Load16(o + at + 16), Load16(s + at + 16)));
  }
  PickReference<Bytes>(d + ptrdiff_t(i) * Bytes, o + ptrdiff_t(i) * Bytes, s + ptrdiff_t(i) * Bytes, m + i, n - i);
}

__attribute__((target("avx2"))) inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void Store32(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Two vectors a turn: sixteen pixels at 32 bits, thirty-two at 16.
template <int Bytes>
__attribute__((target("avx2"))) void PickAvx2(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m,
                                              int32_t n) {
  constexpr int32_t kTurn = 64 / Bytes;
  const __m128i z = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + kTurn <= n; i += kTurn) {
    // The turn's mask bytes: sixteen at 32 bits, thirty-two (lo, then hi) at 16.
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
    const __m128i hi = Bytes == 4 ? lo : _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i + 16));
    const ptrdiff_t at = ptrdiff_t(i) * Bytes;
    const int kept = _mm_movemask_epi8(_mm_cmpeq_epi8(lo, z)) & _mm_movemask_epi8(_mm_cmpeq_epi8(hi, z));
    const int taken = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(lo, z), _mm_cmpeq_epi8(hi, z)));
    if (kept == 0xFFFF || taken == 0) {
      const uint8_t* from = kept == 0xFFFF ? o : s;
      Store32(d + at, Load32(from + at));
      Store32(d + at + 32, Load32(from + at + 32));
      continue;
    }
    __m256i k0, k1;
    if constexpr (Bytes == 4) {
      k0 = _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(lo), _mm256_setzero_si256());
      k1 = _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(lo, 8)), _mm256_setzero_si256());
    } else {
      k0 = _mm256_cmpeq_epi16(_mm256_cvtepu8_epi16(lo), _mm256_setzero_si256());
      k1 = _mm256_cmpeq_epi16(_mm256_cvtepu8_epi16(hi), _mm256_setzero_si256());
    }
    Store32(d + at, _mm256_blendv_epi8(Load32(s + at), Load32(o + at), k0));
    Store32(d + at + 32, _mm256_blendv_epi8(Load32(s + at + 32), Load32(o + at + 32), k1));
  }
  PickReference<Bytes>(d + ptrdiff_t(i) * Bytes, o + ptrdiff_t(i) * Bytes, s + ptrdiff_t(i) * Bytes, m + i, n - i);
}

#endif

}  // namespace

TMaskRows MaskRows(TSimdLevel level) {
  TMaskRows r;
  r.pick[2] = PickReference<2>;
  r.pick[4] = PickReference<4>;
#if defined(__SSE2__)
  if (level == TSimdLevel::Sse2) {
    r.pick[2] = PickSse2<2>;
    r.pick[4] = PickSse2<4>;
  } else if (level == TSimdLevel::Avx2) {
    r.pick[2] = PickAvx2<2>;
    r.pick[4] = PickAvx2<4>;
  }
#endif
  return r;
}

}  // namespace kova::pixels
