// The glyph block rows: the reference in plain C++, the SSE2 forms and the AVX2 ones (compiled
// for AVX2 here, called only when the processor has it).
#include "graphics/pixels/glyph_rows.h"

#include <algorithm>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kova::pixels {

namespace {

// The reference, in plain C++.
template <class P, bool kStamp>
void RunBlockRows(const TGlyphBlocks& b) {
  for (int64_t row = 0; row < b.rows; ++row) {
    P* c = reinterpret_cast<P*>(b.color + row * b.color_pitch);
    uint8_t* m = b.cover + row * b.cover_pitch;
    const uint8_t* a = b.alpha + row * b.alpha_pitch;
    for (int32_t i = 0; i < b.stride; ++i) {
      if (!a[i]) continue;
      if constexpr (kStamp) {
        c[i] = reinterpret_cast<const P*>(b.set + row * b.set_pitch)[i];
        m[i] = 255;
      } else {
        c[i] = P(b.color_value);
        m[i] = std::max(m[i], a[i]);
      }
    }
  }
}

#if defined(__SSE2__)
// Vector forms, a block of 16 pixels a step: the colour pixels kept where the coverage byte is 0
// (the bytes widened to the pixel's size and compared), the coverage bytes in one 16-byte vector.
// The stamp's colours from pixel i (a plain glyph has none).
template <bool kStamp, class P>
inline const P* StampAt(const P* set, int32_t i) {
  if constexpr (kStamp) return set + i; else return nullptr;
}

template <class P>
__m128i Splat128(P v) {
  if constexpr (sizeof(P) == 4) return _mm_set1_epi32(int32_t(v)); else return _mm_set1_epi16(int16_t(v));
}

template <class P, bool kStamp>
inline void Blend128(P* c, const P* set, __m128i keep, __m128i v) {
  const __m128i on = kStamp ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(set)) : _mm_andnot_si128(keep, v);
  __m128i* to = reinterpret_cast<__m128i*>(c);
  _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(to), keep), on));
}

// The coverage bytes of a block: coverage | alpha for a stamp, max(coverage, alpha) for a glyph.
template <bool kStamp>
inline void Cover128(uint8_t* m, __m128i av) {
  __m128i* mt = reinterpret_cast<__m128i*>(m);
  const __m128i mv = _mm_loadu_si128(mt);
  _mm_storeu_si128(mt, kStamp ? _mm_or_si128(mv, av) : _mm_max_epu8(mv, av));
}

template <class P, bool kStamp>
void RunBlockRowsSse2(const TGlyphBlocks& b) {
  const __m128i v = Splat128(P(b.color_value)), zero = _mm_setzero_si128();
  for (int64_t row = 0; row < b.rows; ++row) {
    P* c = reinterpret_cast<P*>(b.color + row * b.color_pitch);
    uint8_t* m = b.cover + row * b.cover_pitch;
    const P* set = kStamp ? reinterpret_cast<const P*>(b.set + row * b.set_pitch) : nullptr;
    const uint8_t* a = b.alpha + row * b.alpha_pitch;
    for (int32_t i = 0; i < b.stride; i += kGlyphBlock) {
      const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i lo = _mm_unpacklo_epi8(av, zero), hi = _mm_unpackhi_epi8(av, zero);
      const auto blend = [&](int32_t k, __m128i keep) {
        Blend128<P, kStamp>(c + i + k, StampAt<kStamp>(set, i + k), keep, v);
      };
      if constexpr (sizeof(P) == 2) {
        blend(0, _mm_cmpeq_epi16(lo, zero));
        blend(8, _mm_cmpeq_epi16(hi, zero));
      } else {
        blend(0, _mm_cmpeq_epi32(_mm_unpacklo_epi16(lo, zero), zero));
        blend(4, _mm_cmpeq_epi32(_mm_unpackhi_epi16(lo, zero), zero));
        blend(8, _mm_cmpeq_epi32(_mm_unpacklo_epi16(hi, zero), zero));
        blend(12, _mm_cmpeq_epi32(_mm_unpackhi_epi16(hi, zero), zero));
      }
      Cover128<kStamp>(m + i, av);
    }
  }
}

// The same with AVX2 (called only when the processor has it and the drawing level allows it).
template <class P>
__attribute__((target("avx2"))) inline __m256i Splat256(P v) {
  if constexpr (sizeof(P) == 4) return _mm256_set1_epi32(int32_t(v)); else return _mm256_set1_epi16(int16_t(v));
}

template <class P, bool kStamp>
__attribute__((target("avx2"))) inline void Blend256(P* c, const P* set, __m256i keep, __m256i v) {
  const __m256i on =
      kStamp ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(set)) : _mm256_andnot_si256(keep, v);
  __m256i* to = reinterpret_cast<__m256i*>(c);
  _mm256_storeu_si256(to, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(to), keep), on));
}

template <class P, bool kStamp>
__attribute__((target("avx2"))) void RunBlockRowsAvx2(const TGlyphBlocks& b) {
  const __m256i v = Splat256(P(b.color_value)), zero = _mm256_setzero_si256();
  for (int64_t row = 0; row < b.rows; ++row) {
    P* c = reinterpret_cast<P*>(b.color + row * b.color_pitch);
    uint8_t* m = b.cover + row * b.cover_pitch;
    const P* set = kStamp ? reinterpret_cast<const P*>(b.set + row * b.set_pitch) : nullptr;
    const uint8_t* a = b.alpha + row * b.alpha_pitch;
    for (int32_t i = 0; i < b.stride; i += kGlyphBlock) {
      const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      if constexpr (sizeof(P) == 2) {
        Blend256<P, kStamp>(c + i, StampAt<kStamp>(set, i), _mm256_cmpeq_epi16(_mm256_cvtepu8_epi16(av), zero), v);
      } else {
        Blend256<P, kStamp>(c + i, StampAt<kStamp>(set, i), _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(av), zero), v);
        Blend256<P, kStamp>(c + i + 8, StampAt<kStamp>(set, i + 8),
                            _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(av, 8)), zero), v);
      }
      Cover128<kStamp>(m + i, av);
    }
  }
}
#endif

}  // namespace

TGlyphRows GlyphRows(TSimdLevel level) {
  TGlyphRows r;
  r.plain[2] = RunBlockRows<uint16_t, false>;
  r.plain[4] = RunBlockRows<uint32_t, false>;
  r.stamp[2] = RunBlockRows<uint16_t, true>;
  r.stamp[4] = RunBlockRows<uint32_t, true>;
#if defined(__SSE2__)
  if (level == TSimdLevel::Sse2) {
    r.plain[2] = RunBlockRowsSse2<uint16_t, false>;
    r.plain[4] = RunBlockRowsSse2<uint32_t, false>;
    r.stamp[2] = RunBlockRowsSse2<uint16_t, true>;
    r.stamp[4] = RunBlockRowsSse2<uint32_t, true>;
  } else if (level == TSimdLevel::Avx2) {
    r.plain[2] = RunBlockRowsAvx2<uint16_t, false>;
    r.plain[4] = RunBlockRowsAvx2<uint32_t, false>;
    r.stamp[2] = RunBlockRowsAvx2<uint16_t, true>;
    r.stamp[4] = RunBlockRowsAvx2<uint32_t, true>;
  }
#endif
  return r;
}

}  // namespace kova::pixels
