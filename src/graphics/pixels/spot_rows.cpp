// The spot's rows: the reference forms (ring_rows.h) at 15/16 and 32 bits and the vector rows with
// SSE2, AVX2 and AVX-512 (compiled for those here, called only when the processor has them).
#include "graphics/pixels/ring_rows.h"

#include <bit>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "graphics/pixels/ring_rows_parts.h"

namespace kova::pixels {

namespace {

#if defined(__SSE2__)
using ring_copies::CopyBytesAvx2;
using ring_copies::CopyBytesSse2;
#endif

template <int Bytes>
void SpotRun(uint8_t* d, const uint8_t* p, const uint16_t* dist, int32_t dir, int32_t n, int32_t k0, int32_t ks,
             const TSpotArgs& a) {
  for (int32_t m = 0; m < n; ++m) {
    const int32_t k = (k0 + ks * int32_t(dist[ptrdiff_t(m) * dir])) & 255;
    StorePixel<Bytes>(d + ptrdiff_t(m) * Bytes, AddChannels(LoadPixel<Bytes>(p + ptrdiff_t(m) * Bytes), a.grey[k], a));
  }
}

// The reference row: each span copied, or through the reference run.
template <int Bytes>
void SpotRow(uint8_t* d, const TSpotSpan* spans, int32_t count, const TSpotArgs& a) {
  for (const TSpotSpan& s : std::span(spans, size_t(count))) {
    const ptrdiff_t off = ptrdiff_t(s.x0) * Bytes;
    if (!s.dist) {
      std::memcpy(d + off, s.from + off, size_t(s.x1 - s.x0) * Bytes);
    } else {
      SpotRun<Bytes>(d + off, s.from + off, s.dist, s.dir, s.x1 - s.x0, s.k0, s.ks, a);
    }
  }
}

#if defined(__SSE2__)
// The vector rows: k in each lane from its distance (walked backward the lanes are reversed after
// the load), then the grey added channel by channel with saturation.

// Four distances from m, in pixel order.
template <int Dir>
inline __m128i Dist4(const uint16_t* dist, int32_t m) {
  if constexpr (Dir > 0) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dist + m));
  return _mm_shufflelo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dist - m - 3)), 0x1B);
}

template <int Dir, int Ks>
void SpotRun32Sse2(uint8_t* d, const uint8_t* p, const uint16_t* dist, int32_t n, int32_t k0, const TSpotArgs& a) {
  const __m128i vk0 = _mm_set1_epi32(k0), v255 = _mm_set1_epi32(255), low = _mm_set1_epi32(0x00FFFFFF);
  const __m128i zero = _mm_setzero_si128();
  int32_t m = 0;
  for (; m + 4 <= n; m += 4) {
    const __m128i dv = _mm_unpacklo_epi16(Dist4<Dir>(dist, m), zero);
    const __m128i k = _mm_and_si128(Ks > 0 ? _mm_add_epi32(vk0, dv) : _mm_sub_epi32(vk0, dv), v255);
    const __m128i grey = _mm_or_si128(k, _mm_or_si128(_mm_slli_epi32(k, 8), _mm_slli_epi32(k, 16)));
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + ptrdiff_t(m) * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + ptrdiff_t(m) * 4), _mm_and_si128(_mm_adds_epu8(px, grey), low));
  }
  SpotRun<4>(d + ptrdiff_t(m) * 4, p + ptrdiff_t(m) * 4, dist + ptrdiff_t(m) * Dir, Dir, n - m, k0, Ks, a);
}

// A run of a form whose vectors take Width pixels. A run longer than one vector and not a whole
// number of them ends with a last vector over the one before, in place of the narrower tail: the
// pixels written twice come out the same, as the destination is not the source.
template <class F, int Bytes, int Width>
void SpotRunWhole(uint8_t* d, const uint8_t* p, const uint16_t* dist, int32_t dir, int32_t n, int32_t k0,
                  const TSpotArgs& a) {
  const int32_t whole = n / Width * Width;
  const uintptr_t du = reinterpret_cast<uintptr_t>(d), pu = reinterpret_cast<uintptr_t>(p);
  const uintptr_t bytes = uintptr_t(n) * Bytes;
  if (whole == n || whole == 0 || !(du + bytes <= pu || pu + bytes <= du)) return F::Run(d, p, dist, n, k0, a);
  F::Run(d, p, dist, whole, k0, a);
  const int32_t m = n - Width;
  F::Run(d + ptrdiff_t(m) * Bytes, p + ptrdiff_t(m) * Bytes, dist + ptrdiff_t(m) * dir, Width, k0, a);
}

// The four forms of a vector row by walk and sign; the grey is computed only for the plain greys.
template <template <int, int> class Form, int Bytes, int Width>
void SpotRunVector(uint8_t* d, const uint8_t* p, const uint16_t* dist, int32_t dir, int32_t n, int32_t k0, int32_t ks,
                   const TSpotArgs& a) {
  if (!a.plain) return SpotRun<Bytes>(d, p, dist, dir, n, k0, ks, a);
  if (dir > 0) {
    ks > 0 ? SpotRunWhole<Form<1, 1>, Bytes, Width>(d, p, dist, dir, n, k0, a)
           : SpotRunWhole<Form<1, -1>, Bytes, Width>(d, p, dist, dir, n, k0, a);
  } else {
    ks > 0 ? SpotRunWhole<Form<-1, 1>, Bytes, Width>(d, p, dist, dir, n, k0, a)
           : SpotRunWhole<Form<-1, -1>, Bytes, Width>(d, p, dist, dir, n, k0, a);
  }
}

template <int Dir, int Ks>
struct TSpot32Sse2 {
  static void Run(uint8_t* d, const uint8_t* p, const uint16_t* dist, int32_t n, int32_t k0, const TSpotArgs& a) {
    SpotRun32Sse2<Dir, Ks>(d, p, dist, n, k0, a);
  }
};

// The channels of a 15- or 16-bit pixel for the vector rows: each is shifted to the top of its
// 16-bit lane, where a saturating add of the grey's channel (the top bits of k) holds it at its
// maximum.
struct TChannels16 {
  uint16_t mask[3], top[3];
  int32_t shift[3];
  explicit TChannels16(const TSpotArgs& m) {
    const uint32_t masks[3] = {m.r, m.g, m.b};
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t width = std::popcount(masks[c]);
      mask[c] = uint16_t(masks[c]);
      top[c] = uint16_t(0xFFFFu << (16 - width));
      shift[c] = 16 - width - std::countr_zero(masks[c]);
    }
  }
};

// 15 and 16 bits, eight pixels a vector.
template <int Dir, int Ks>
struct TSpot16Sse2 {
  static void Run(uint8_t* d, const uint8_t* p, const uint16_t* dist, int32_t n, int32_t k0, const TSpotArgs& a) {
    const TChannels16 ch(a);
    __m128i mask[3], top[3], shift[3];
    for (int32_t c = 0; c < 3; ++c) {
      mask[c] = _mm_set1_epi16(int16_t(ch.mask[c]));
      top[c] = _mm_set1_epi16(int16_t(ch.top[c]));
      shift[c] = _mm_cvtsi32_si128(ch.shift[c]);
    }
    const __m128i vk0 = _mm_set1_epi16(int16_t(k0)), v255 = _mm_set1_epi16(255);
    int32_t m = 0;
    for (; m + 8 <= n; m += 8) {
      __m128i dv;
      if constexpr (Dir > 0) {
        dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dist + m));
      } else {
        // The eight words reversed: the halves swapped, then the words within each.
        const __m128i back = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dist - m - 7)), 0x4E);
        dv = _mm_shufflehi_epi16(_mm_shufflelo_epi16(back, 0x1B), 0x1B);
      }
      const __m128i k = _mm_and_si128(Ks > 0 ? _mm_add_epi16(vk0, dv) : _mm_sub_epi16(vk0, dv), v255);
      const __m128i k_top = _mm_slli_epi16(k, 8);
      const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + ptrdiff_t(m) * 2));
      __m128i lit = _mm_setzero_si128();
      for (int32_t c = 0; c < 3; ++c) {
        const __m128i pc = _mm_sll_epi16(_mm_and_si128(px, mask[c]), shift[c]);
        const __m128i sum = _mm_and_si128(_mm_adds_epu16(pc, _mm_and_si128(k_top, top[c])), top[c]);
        lit = _mm_or_si128(lit, _mm_srl_epi16(sum, shift[c]));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + ptrdiff_t(m) * 2), lit);
    }
    SpotRun<2>(d + ptrdiff_t(m) * 2, p + ptrdiff_t(m) * 2, dist + ptrdiff_t(m) * Dir, Dir, n - m, k0, Ks, a);
  }
};

// 32 bits, eight pixels a vector: the grey's byte put in the three channel bytes by one shuffle.
template <int Dir, int Ks>
struct TSpot32Avx2 {
  __attribute__((target("avx2"))) static void Run(uint8_t* d, const uint8_t* p, const uint16_t* dist, int32_t n,
                                                  int32_t k0, const TSpotArgs& a) {
    const __m256i vk0 = _mm256_set1_epi32(k0), v255 = _mm256_set1_epi32(255), low = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128, 0, 0, 0,
                                            -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
    const __m128i reverse = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    int32_t m = 0;
    for (; m + 8 <= n; m += 8) {
      __m128i d16;
      if constexpr (Dir > 0) {
        d16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dist + m));
      } else {
        d16 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dist - m - 7)), reverse);
      }
      const __m256i dv = _mm256_cvtepu16_epi32(d16);
      const __m256i k = _mm256_and_si256(Ks > 0 ? _mm256_add_epi32(vk0, dv) : _mm256_sub_epi32(vk0, dv), v255);
      const __m256i grey = _mm256_shuffle_epi8(k, spread);
      const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + ptrdiff_t(m) * 4));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + ptrdiff_t(m) * 4),
                          _mm256_and_si256(_mm256_adds_epu8(px, grey), low));
    }
    SpotRun32Sse2<Dir, Ks>(d + ptrdiff_t(m) * 4, p + ptrdiff_t(m) * 4, dist + ptrdiff_t(m) * Dir, n - m, k0, a);
  }
};

// 15 and 16 bits, sixteen pixels a vector.
template <int Dir, int Ks>
struct TSpot16Avx2 {
  __attribute__((target("avx2"))) static void Run(uint8_t* d, const uint8_t* p, const uint16_t* dist, int32_t n,
                                                  int32_t k0, const TSpotArgs& a) {
    const TChannels16 ch(a);
    __m256i mask[3], top[3];
    __m128i shift[3];
    for (int32_t c = 0; c < 3; ++c) {
      mask[c] = _mm256_set1_epi16(int16_t(ch.mask[c]));
      top[c] = _mm256_set1_epi16(int16_t(ch.top[c]));
      shift[c] = _mm_cvtsi32_si128(ch.shift[c]);
    }
    const __m256i vk0 = _mm256_set1_epi16(int16_t(k0)), v255 = _mm256_set1_epi16(255);
    const __m256i reverse = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10,
                                             11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    int32_t m = 0;
    for (; m + 16 <= n; m += 16) {
      __m256i dv;
      if constexpr (Dir > 0) {
        dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dist + m));
      } else {
        const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dist - m - 15));
        dv = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(back, 0x4E), reverse);
      }
      const __m256i k = _mm256_and_si256(Ks > 0 ? _mm256_add_epi16(vk0, dv) : _mm256_sub_epi16(vk0, dv), v255);
      const __m256i k_top = _mm256_slli_epi16(k, 8);
      const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + ptrdiff_t(m) * 2));
      __m256i lit = _mm256_setzero_si256();
      for (int32_t c = 0; c < 3; ++c) {
        const __m256i pc = _mm256_sll_epi16(_mm256_and_si256(px, mask[c]), shift[c]);
        const __m256i sum = _mm256_and_si256(_mm256_adds_epu16(pc, _mm256_and_si256(k_top, top[c])), top[c]);
        lit = _mm256_or_si256(lit, _mm256_srl_epi16(sum, shift[c]));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + ptrdiff_t(m) * 2), lit);
    }
    SpotRun<2>(d + ptrdiff_t(m) * 2, p + ptrdiff_t(m) * 2, dist + ptrdiff_t(m) * Dir, Dir, n - m, k0, Ks, a);
  }
};

// A whole row in one pass: the copies and the ring's runs inline, one after the other, so that a
// row of several short spans costs little more than one long one.
template <template <int, int> class Form, int Bytes, int Width, void (*Copy)(uint8_t*, const uint8_t*, size_t)>
inline void SpotRowSpans(uint8_t* d, const TSpotSpan* spans, int32_t count, const TSpotArgs& a) {
  for (const TSpotSpan& s : std::span(spans, size_t(count))) {
    const ptrdiff_t off = ptrdiff_t(s.x0) * Bytes;
    const int32_t n = s.x1 - s.x0;
    if (!s.dist) {
      Copy(d + off, s.from + off, size_t(n) * Bytes);
    } else {
      SpotRunVector<Form, Bytes, Width>(d + off, s.from + off, s.dist, s.dir, n, s.k0, s.ks, a);
    }
  }
}

template <template <int, int> class Form, int Bytes, int Width>
__attribute__((flatten)) void SpotRowSse2(uint8_t* d, const TSpotSpan* spans, int32_t count, const TSpotArgs& a) {
  SpotRowSpans<Form, Bytes, Width, CopyBytesSse2>(d, spans, count, a);
}

template <template <int, int> class Form, int Bytes, int Width>
__attribute__((target("avx2"), flatten)) void SpotRowAvx2(uint8_t* d, const TSpotSpan* spans, int32_t count,
                                                  const TSpotArgs& a) {
  SpotRowSpans<Form, Bytes, Width, CopyBytesAvx2>(d, spans, count, a);
}

// 32 bits, sixteen pixels a vector (fewer instructions a byte than the AVX2 form, which takes the
// shorter tail). Its rows copy with the AVX2 copy: the wider one loses on frames beyond the caches.
template <int Dir, int Ks>
struct TSpot32Avx512 {
  __attribute__((target("avx2,avx512f,avx512bw"))) static void Run(uint8_t* d, const uint8_t* p, const uint16_t* dist,
                                                                   int32_t n, int32_t k0, const TSpotArgs& a) {
    const __m512i vk0 = _mm512_set1_epi32(k0), low = _mm512_set1_epi32(0x00FFFFFF);
    // The low byte of each pixel's k into its three channel bytes (the shuffle works within lanes).
    const __m512i spread = _mm512_set4_epi32(int32_t(0x800C0C0C), int32_t(0x80080808), int32_t(0x80040404),
                                             int32_t(0x80000000));
    const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    int32_t m = 0;
    for (; m + 16 <= n; m += 16) {
      __m512i dv;
      if constexpr (Dir > 0) {
        dv = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dist + m)));
      } else {
        dv = _mm512_permutexvar_epi32(
            reverse, _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dist - m - 15))));
      }
      const __m512i k = Ks > 0 ? _mm512_add_epi32(vk0, dv) : _mm512_sub_epi32(vk0, dv);
      const __m512i px = _mm512_loadu_si512(p + ptrdiff_t(m) * 4);
      _mm512_storeu_si512(d + ptrdiff_t(m) * 4,
                          _mm512_and_si512(_mm512_adds_epu8(px, _mm512_shuffle_epi8(k, spread)), low));
    }
    TSpot32Avx2<Dir, Ks>::Run(d + ptrdiff_t(m) * 4, p + ptrdiff_t(m) * 4, dist + ptrdiff_t(m) * Dir, n - m, k0, a);
  }
};

// 15 and 16 bits, thirty-two pixels a vector.
template <int Dir, int Ks>
struct TSpot16Avx512 {
  __attribute__((target("avx2,avx512f,avx512bw"))) static void Run(uint8_t* d, const uint8_t* p, const uint16_t* dist,
                                                                   int32_t n, int32_t k0, const TSpotArgs& a) {
    const TChannels16 ch(a);
    __m512i mask[3], top[3];
    __m128i shift[3];
    for (int32_t c = 0; c < 3; ++c) {
      mask[c] = _mm512_set1_epi16(int16_t(ch.mask[c]));
      top[c] = _mm512_set1_epi16(int16_t(ch.top[c]));
      shift[c] = _mm_cvtsi32_si128(ch.shift[c]);
    }
    const __m512i vk0 = _mm512_set1_epi16(int16_t(k0));
    const __m512i reverse = _mm512_set_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                             21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    int32_t m = 0;
    for (; m + 32 <= n; m += 32) {
      __m512i dv;
      if constexpr (Dir > 0) {
        dv = _mm512_loadu_si512(dist + m);
      } else {
        dv = _mm512_permutexvar_epi16(reverse, _mm512_loadu_si512(dist - m - 31));
      }
      // k's low byte to the top of each lane: the lane's other bits fall off the shift.
      const __m512i k_top = _mm512_slli_epi16(Ks > 0 ? _mm512_add_epi16(vk0, dv) : _mm512_sub_epi16(vk0, dv), 8);
      const __m512i px = _mm512_loadu_si512(p + ptrdiff_t(m) * 2);
      __m512i lit = _mm512_setzero_si512();
      for (int32_t c = 0; c < 3; ++c) {
        const __m512i pc = _mm512_sll_epi16(_mm512_and_si512(px, mask[c]), shift[c]);
        const __m512i sum = _mm512_and_si512(_mm512_adds_epu16(pc, _mm512_and_si512(k_top, top[c])), top[c]);
        lit = _mm512_or_si512(lit, _mm512_srl_epi16(sum, shift[c]));
      }
      _mm512_storeu_si512(d + ptrdiff_t(m) * 2, lit);
    }
    TSpot16Avx2<Dir, Ks>::Run(d + ptrdiff_t(m) * 2, p + ptrdiff_t(m) * 2, dist + ptrdiff_t(m) * Dir, n - m, k0, a);
  }
};

template <template <int, int> class Form, int Bytes, int Width>
__attribute__((target("avx2,avx512f,avx512bw"), flatten)) void SpotRowAvx512(uint8_t* d, const TSpotSpan* spans,
                                                                             int32_t count, const TSpotArgs& a) {
  SpotRowSpans<Form, Bytes, Width, CopyBytesAvx2>(d, spans, count, a);
}
#endif

}  // namespace

void SetSpotRows(TRingRows& r, TSimdLevel level) {
  r.spot[2] = SpotRun<2>;
  r.spot[4] = SpotRun<4>;
  r.spot_row[2] = SpotRow<2>;
  r.spot_row[4] = SpotRow<4>;
#if defined(__SSE2__)
  if (level == TSimdLevel::Sse2) {
    r.spot[2] = SpotRunVector<TSpot16Sse2, 2, 8>;
    r.spot[4] = SpotRunVector<TSpot32Sse2, 4, 4>;
    r.spot_row[2] = SpotRowSse2<TSpot16Sse2, 2, 8>;
    r.spot_row[4] = SpotRowSse2<TSpot32Sse2, 4, 4>;
  } else if (level >= TSimdLevel::Avx2) {
    r.spot[2] = SpotRunVector<TSpot16Avx2, 2, 16>;
    r.spot[4] = SpotRunVector<TSpot32Avx2, 4, 8>;
    r.spot_row[2] = SpotRowAvx2<TSpot16Avx2, 2, 16>;
    r.spot_row[4] = SpotRowAvx2<TSpot32Avx2, 4, 8>;
    if (level == TSimdLevel::Avx512) {
      r.spot_row[2] = SpotRowAvx512<TSpot16Avx512, 2, 32>;
      r.spot_row[4] = SpotRowAvx512<TSpot32Avx512, 4, 16>;
    }
  }
#else
  (void)level;
#endif
}

}  // namespace kova::pixels
