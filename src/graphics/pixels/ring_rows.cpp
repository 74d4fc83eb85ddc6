// The ring transitions' rows: the reference forms (ring_rows.h) at 15/16 and 32 bits, the spot's
// vector rows with SSE2 and AVX2 and the ripple's with AVX2 (compiled for AVX2 here, called only
// when the processor has it).
#include "graphics/pixels/ring_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kova::pixels {

namespace {

// ---- Spot ----

template <int Bytes>
void SpotSegment(uint8_t* d, const uint8_t* o, const uint8_t* nw, const int32_t* map, int32_t n, const TSpotArgs& a) {
  for (int32_t x = 0; x < n; ++x) {
    const uint8_t* from = (a.t - map[x] >= 256 ? nw : o) + ptrdiff_t(x) * Bytes;
    const uint32_t p = LoadPixel<Bytes>(from);
    StorePixel<Bytes>(d + ptrdiff_t(x) * Bytes, SpotPixel(map[x], p, p, a));
  }
}

#if defined(__SSE2__)
// The vector rows. With v := u - 256 and s := the sign of v (the pixel still takes the old
// layer), k := 255 - (v xor s) is the grey of the ring, u or 511 - u, and negative off the ring.

// 32 bits, four pixels a vector: the grey in each channel byte is a saturating byte add of k,
// and the top byte (no channel) comes out 0 on the ring.
void SpotSegment32Sse2(uint8_t* d, const uint8_t* o, const uint8_t* nw, const int32_t* map, int32_t n,
                       const TSpotArgs& a) {
  if (!a.plain) return SpotSegment<4>(d, o, nw, map, n, a);
  const __m128i vt = _mm_set1_epi32(a.t - 256), v255 = _mm_set1_epi32(255), low = _mm_set1_epi32(0x00FFFFFF);
  int32_t x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i v = _mm_sub_epi32(vt, _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + x)));
    const __m128i take_old = _mm_srai_epi32(v, 31);
    const __m128i k = _mm_sub_epi32(v255, _mm_xor_si128(v, take_old));
    const __m128i off = _mm_srai_epi32(k, 31);
    const __m128i kc = _mm_andnot_si128(off, k);
    const __m128i grey = _mm_or_si128(kc, _mm_or_si128(_mm_slli_epi32(kc, 8), _mm_slli_epi32(kc, 16)));
    const __m128i po = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + ptrdiff_t(x) * 4));
    const __m128i pn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nw + ptrdiff_t(x) * 4));
    const __m128i p = _mm_or_si128(_mm_and_si128(take_old, po), _mm_andnot_si128(take_old, pn));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + ptrdiff_t(x) * 4),
                     _mm_and_si128(_mm_adds_epu8(p, grey), _mm_or_si128(low, off)));
  }
  SpotSegment<4>(d + ptrdiff_t(x) * 4, o + ptrdiff_t(x) * 4, nw + ptrdiff_t(x) * 4, map + x, n - x, a);
}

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
void SpotSegment16Sse2(uint8_t* d, const uint8_t* o, const uint8_t* nw, const int32_t* map, int32_t n,
                       const TSpotArgs& a) {
  if (!a.plain) return SpotSegment<2>(d, o, nw, map, n, a);
  const TChannels16 ch(a);
  __m128i mask[3], top[3], shift[3];
  for (int32_t c = 0; c < 3; ++c) {
    mask[c] = _mm_set1_epi16(int16_t(ch.mask[c]));
    top[c] = _mm_set1_epi16(int16_t(ch.top[c]));
    shift[c] = _mm_cvtsi32_si128(ch.shift[c]);
  }
  const __m128i vt = _mm_set1_epi32(a.t - 256), v255 = _mm_set1_epi16(255);
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    // v held to 16 bits keeps its side of -256, 0 and 256.
    const __m128i v0 = _mm_sub_epi32(vt, _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + x)));
    const __m128i v1 = _mm_sub_epi32(vt, _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + x + 4)));
    const __m128i v = _mm_packs_epi32(v0, v1);
    const __m128i take_old = _mm_srai_epi16(v, 15);
    const __m128i k = _mm_sub_epi16(v255, _mm_xor_si128(v, take_old));
    const __m128i off = _mm_srai_epi16(k, 15);
    const __m128i k_top = _mm_slli_epi16(_mm_andnot_si128(off, k), 8);
    const __m128i po = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + ptrdiff_t(x) * 2));
    const __m128i pn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nw + ptrdiff_t(x) * 2));
    const __m128i p = _mm_or_si128(_mm_and_si128(take_old, po), _mm_andnot_si128(take_old, pn));
    __m128i lit = _mm_setzero_si128();
    for (int32_t c = 0; c < 3; ++c) {
      const __m128i pc = _mm_sll_epi16(_mm_and_si128(p, mask[c]), shift[c]);
      const __m128i sum = _mm_and_si128(_mm_adds_epu16(pc, _mm_and_si128(k_top, top[c])), top[c]);
      lit = _mm_or_si128(lit, _mm_srl_epi16(sum, shift[c]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + ptrdiff_t(x) * 2),
                     _mm_or_si128(_mm_andnot_si128(off, lit), _mm_and_si128(off, p)));
  }
  SpotSegment<2>(d + ptrdiff_t(x) * 2, o + ptrdiff_t(x) * 2, nw + ptrdiff_t(x) * 2, map + x, n - x, a);
}

// The same two with AVX2, twice the pixels a vector (compiled for AVX2 here, called only when
// the processor has it).
__attribute__((target("avx2"))) void SpotSegment32Avx2(uint8_t* d, const uint8_t* o, const uint8_t* nw,
                                                       const int32_t* map, int32_t n, const TSpotArgs& a) {
  if (!a.plain) return SpotSegment<4>(d, o, nw, map, n, a);
  const __m256i vt = _mm256_set1_epi32(a.t - 256), v255 = _mm256_set1_epi32(255);
  const __m256i low = _mm256_set1_epi32(0x00FFFFFF), zero = _mm256_setzero_si256();
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i v = _mm256_sub_epi32(vt, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(map + x)));
    const __m256i take_old = _mm256_srai_epi32(v, 31);
    const __m256i k = _mm256_sub_epi32(v255, _mm256_xor_si256(v, take_old));
    const __m256i off = _mm256_srai_epi32(k, 31);
    const __m256i kc = _mm256_max_epi32(k, zero);
    const __m256i grey = _mm256_or_si256(kc, _mm256_or_si256(_mm256_slli_epi32(kc, 8), _mm256_slli_epi32(kc, 16)));
    const __m256i po = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + ptrdiff_t(x) * 4));
    const __m256i pn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nw + ptrdiff_t(x) * 4));
    const __m256i p = _mm256_blendv_epi8(pn, po, take_old);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + ptrdiff_t(x) * 4),
                        _mm256_and_si256(_mm256_adds_epu8(p, grey), _mm256_or_si256(low, off)));
  }
  SpotSegment32Sse2(d + ptrdiff_t(x) * 4, o + ptrdiff_t(x) * 4, nw + ptrdiff_t(x) * 4, map + x, n - x, a);
}

__attribute__((target("avx2"))) void SpotSegment16Avx2(uint8_t* d, const uint8_t* o, const uint8_t* nw,
                                                       const int32_t* map, int32_t n, const TSpotArgs& a) {
  if (!a.plain) return SpotSegment<2>(d, o, nw, map, n, a);
  const TChannels16 ch(a);
  __m256i mask[3], top[3];
  __m128i shift[3];
  for (int32_t c = 0; c < 3; ++c) {
    mask[c] = _mm256_set1_epi16(int16_t(ch.mask[c]));
    top[c] = _mm256_set1_epi16(int16_t(ch.top[c]));
    shift[c] = _mm_cvtsi32_si128(ch.shift[c]);
  }
  const __m256i vt = _mm256_set1_epi32(a.t - 256), v255 = _mm256_set1_epi16(255);
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m256i v0 = _mm256_sub_epi32(vt, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(map + x)));
    const __m256i v1 = _mm256_sub_epi32(vt, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(map + x + 8)));
    // The packing works within each half: put the quarters back in pixel order.
    const __m256i v = _mm256_permute4x64_epi64(_mm256_packs_epi32(v0, v1), 0xD8);
    const __m256i take_old = _mm256_srai_epi16(v, 15);
    const __m256i k = _mm256_sub_epi16(v255, _mm256_xor_si256(v, take_old));
    const __m256i off = _mm256_srai_epi16(k, 15);
    const __m256i k_top = _mm256_slli_epi16(_mm256_andnot_si256(off, k), 8);
    const __m256i po = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + ptrdiff_t(x) * 2));
    const __m256i pn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nw + ptrdiff_t(x) * 2));
    const __m256i p = _mm256_blendv_epi8(pn, po, take_old);
    __m256i lit = _mm256_setzero_si256();
    for (int32_t c = 0; c < 3; ++c) {
      const __m256i pc = _mm256_sll_epi16(_mm256_and_si256(p, mask[c]), shift[c]);
      const __m256i sum = _mm256_and_si256(_mm256_adds_epu16(pc, _mm256_and_si256(k_top, top[c])), top[c]);
      lit = _mm256_or_si256(lit, _mm256_srl_epi16(sum, shift[c]));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + ptrdiff_t(x) * 2), _mm256_blendv_epi8(lit, p, off));
  }
  SpotSegment16Sse2(d + ptrdiff_t(x) * 2, o + ptrdiff_t(x) * 2, nw + ptrdiff_t(x) * 2, map + x, n - x, a);
}
#endif

// ---- Ripple ----

template <int Bytes>
void RippleReference(const TRippleArgs& a, int32_t j, int32_t i_begin, int32_t i_end) {
  RippleEntries<TRippleDirect<Bytes>, false>(TRippleDirect<Bytes>{a.d, a.o, a.n}, a, j, i_begin, i_end);
}

#if defined(__SSE2__)
// The small pieces of the AVX2 rows (compiled for AVX2 like them).
__attribute__((target("avx2"))) inline __m256i Load8(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void Store8(uint8_t* p, __m256i x) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}
__attribute__((target("avx2"))) inline __m256i Reverse8(__m256i x, __m256i reverse) {
  return _mm256_permutevar8x32_epi32(x, reverse);
}
// (value x r) div 65536, toward zero.
__attribute__((target("avx2"))) inline __m256i ScaleQ16(__m256i value, __m256i r, __m256i low16) {
  const __m256i p = _mm256_mullo_epi32(value, r);
  return _mm256_srai_epi32(_mm256_add_epi32(p, _mm256_and_si256(_mm256_srai_epi32(p, 31), low16)), 16);
}

// Entries i_begin.. of quarter row j, eight at a time while eight are left, with AVX2, and the
// rest by the reference form. The pixels of the left half of the row are the entries in order, those
// of the right half the entries reversed; off the ring each pixel is its own place's, on it the
// displaced one is gathered from the new layer.
// The wave at the entries' k (clamped to the wave): neighbouring entries differ by at most 1 in
// distance, so the eight lie within eight entries of the wave from the least.
__attribute__((target("avx2"))) inline __m256i WaveOf(const TRippleArgs& v, __m128i dist16, __m256i kc) {
  const int32_t least = _mm_extract_epi16(_mm_minpos_epu16(dist16), 0);
  const int32_t first = std::clamp(v.last + least - v.t, 0, v.last);
  const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.wave + first));
  return _mm256_permutevar8x32_epi32(window, _mm256_sub_epi32(kc, _mm256_set1_epi32(first)));
}

// What both ripple runs hold for a quarter row: its rows, its place in the tables and the
// constants of the loop.
struct TRippleRow {
  uint8_t *d0, *d1;
  const uint8_t *o0, *o1, *n0, *n1;
  size_t row;
  __m256i lanes, zero, minus1, low16, k_base, last, hw, hh, w, h, w1, h1, pitch, y0v;
};

__attribute__((target("avx2"))) inline TRippleRow RippleRowOf(const TRippleArgs& v, int32_t j) {
  const int32_t y0 = j, y1 = v.h - 1 - j;
  return {v.d.Row(y0), v.d.Row(y1), v.o.Row(y0), v.o.Row(y1), v.n.Row(y0), v.n.Row(y1),
          size_t(j) * size_t(v.qw), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_setzero_si256(),
          _mm256_set1_epi32(-1), _mm256_set1_epi32(0xFFFF), _mm256_set1_epi32(v.last - v.t),
          _mm256_set1_epi32(v.last), _mm256_set1_epi32(v.hw), _mm256_set1_epi32(v.hh), _mm256_set1_epi32(v.w),
          _mm256_set1_epi32(v.h), _mm256_set1_epi32(v.w - 1), _mm256_set1_epi32(v.h - 1),
          _mm256_set1_epi32(int32_t(v.n.pitch)), _mm256_set1_epi32(y0)};
}

// Eight entries from i: their distances, their place on the wave, and which lie beyond the ring
// (the old layer's) and which on it.
struct TRippleEntries8 {
  __m128i dist16;
  __m256i dist, k, beyond, ring;
};

__attribute__((target("avx2"))) inline TRippleEntries8 RippleEntries8(const TRippleArgs& v, const TRippleRow& r,
                                                                      int32_t i) {
  TRippleEntries8 e;
  e.dist16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.dist + r.row + i));
  e.dist = _mm256_cvtepu16_epi32(e.dist16);
  e.k = _mm256_add_epi32(e.dist, r.k_base);
  e.beyond = _mm256_cmpgt_epi32(e.k, r.last);
  const __m256i behind = _mm256_cmpgt_epi32(r.zero, e.k);
  e.ring = _mm256_xor_si256(_mm256_or_si256(e.beyond, behind), r.minus1);
  return e;
}

// Where the ring entries' pixels come from in the new layer: the columns of the left pixels and
// of their mirrors, and the byte offsets of the rows of the upper pixels and of their mirrors.
// An entry displaced off the layer keeps its own place.
struct TRippleSource8 {
  __m256i fx0, fx1, row0, row1;
};

__attribute__((target("avx2"))) inline TRippleSource8 RippleSource8(const TRippleArgs& v, const TRippleRow& r,
                                                                    const TRippleEntries8& e, int32_t i) {
  const __m256i kc = _mm256_min_epi32(_mm256_max_epi32(e.k, r.zero), r.last);
  const __m256i radius = _mm256_add_epi32(e.dist, WaveOf(v, e.dist16, kc));
  const __m256i cos = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.cos_map + r.row + i));
  const __m256i sin = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.sin_map + r.row + i));
  const __m256i sx = _mm256_add_epi32(ScaleQ16(cos, radius, r.low16), r.hw);
  const __m256i sy = _mm256_add_epi32(ScaleQ16(sin, radius, r.low16), r.hh);
  const __m256i in = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(sx, r.minus1), _mm256_cmpgt_epi32(r.w, sx)),
                                      _mm256_and_si256(_mm256_cmpgt_epi32(sy, r.minus1), _mm256_cmpgt_epi32(r.h, sy)));
  const __m256i fx0 = _mm256_blendv_epi8(_mm256_add_epi32(_mm256_set1_epi32(i), r.lanes), sx, in);
  const __m256i fy0 = _mm256_blendv_epi8(r.y0v, sy, in);
  const __m256i fy1 = _mm256_sub_epi32(r.h1, fy0);
  return {fx0, _mm256_sub_epi32(r.w1, fx0), _mm256_mullo_epi32(fy0, r.pitch), _mm256_mullo_epi32(fy1, r.pitch)};
}

__attribute__((target("avx2"))) void RippleRun32Avx2(const TRippleArgs& vector, int32_t j, int32_t i_begin,
                                                     int32_t i_end) {
  if (!vector.vectors) return RippleReference<4>(vector, j, i_begin, i_end);
  const TRippleArgs v = vector;
  const TRippleRow r = RippleRowOf(v, j);
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const int* base = reinterpret_cast<const int*>(v.n.base);
  int32_t i = i_begin;
  for (; i + 8 <= i_end; i += 8) {
    const TRippleEntries8 e = RippleEntries8(v, r, i);
    // The own places: the left pixels at i.., the right ones (reversed) at w - 8 - i...
    const ptrdiff_t left = ptrdiff_t(i) * 4, right = ptrdiff_t(v.w - 8 - i) * 4;
    const __m256i beyond_r = Reverse8(e.beyond, reverse);
    __m256i p00 = _mm256_blendv_epi8(Load8(r.n0 + left), Load8(r.o0 + left), e.beyond);
    __m256i p10 = _mm256_blendv_epi8(Load8(r.n0 + right), Load8(r.o0 + right), beyond_r);
    __m256i p01 = _mm256_blendv_epi8(Load8(r.n1 + left), Load8(r.o1 + left), e.beyond);
    __m256i p11 = _mm256_blendv_epi8(Load8(r.n1 + right), Load8(r.o1 + right), beyond_r);
    if (!_mm256_testz_si256(e.ring, e.ring)) {
      const TRippleSource8 s = RippleSource8(v, r, e, i);
      const __m256i col0 = _mm256_slli_epi32(s.fx0, 2), col1 = _mm256_slli_epi32(s.fx1, 2);
      p00 = _mm256_mask_i32gather_epi32(p00, base, _mm256_add_epi32(s.row0, col0), e.ring, 1);
      const __m256i ring_r = Reverse8(e.ring, reverse);
      p10 = _mm256_mask_i32gather_epi32(p10, base, Reverse8(_mm256_add_epi32(s.row0, col1), reverse), ring_r, 1);
      p01 = _mm256_mask_i32gather_epi32(p01, base, _mm256_add_epi32(s.row1, col0), e.ring, 1);
      p11 = _mm256_mask_i32gather_epi32(p11, base, Reverse8(_mm256_add_epi32(s.row1, col1), reverse), ring_r, 1);
    }
    Store8(r.d0 + left, p00);
    Store8(r.d0 + right, p10);
    Store8(r.d1 + left, p01);
    Store8(r.d1 + right, p11);
  }
  RippleReference<4>(v, j, i, i_end);
}

// The same at 15 and 16 bits, eight entries a time. A displaced pixel comes from the aligned
// 32-bit word that holds it (rows start on such words and hold whole ones, so the word stays
// inside the row).
__attribute__((target("avx2"))) inline __m128i Pack16(__m256i x) {
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(x, x), 0x08));
}
__attribute__((target("avx2"))) inline __m128i Masks16(__m256i x) {
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(x, x), 0x08));
}
__attribute__((target("avx2"))) inline __m128i Load4(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
__attribute__((target("avx2"))) inline void Store4(uint8_t* p, __m128i x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}

__attribute__((target("avx2"))) inline __m128i Gather16(const int* base, __m256i offset, __m256i half, __m256i ring) {
  const __m256i word = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, offset, ring, 1);
  return Pack16(_mm256_and_si256(_mm256_srlv_epi32(word, half), _mm256_set1_epi32(0xFFFF)));
}

__attribute__((target("avx2"))) void RippleRun16Avx2(const TRippleArgs& vector, int32_t j, int32_t i_begin,
                                                     int32_t i_end) {
  if (!vector.vectors) return RippleReference<2>(vector, j, i_begin, i_end);
  const TRippleArgs v = vector;
  const TRippleRow r = RippleRowOf(v, j);
  const __m128i reverse = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  const __m256i one = _mm256_set1_epi32(1);
  const int* base = reinterpret_cast<const int*>(v.n.base);
  int32_t i = i_begin;
  for (; i + 8 <= i_end; i += 8) {
    const TRippleEntries8 e = RippleEntries8(v, r, i);
    const ptrdiff_t left = ptrdiff_t(i) * 2, right = ptrdiff_t(v.w - 8 - i) * 2;
    const __m128i beyond16 = Masks16(e.beyond), beyond16_r = _mm_shuffle_epi8(beyond16, reverse);
    __m128i p00 = _mm_blendv_epi8(Load4(r.n0 + left), Load4(r.o0 + left), beyond16);
    __m128i p10 = _mm_blendv_epi8(Load4(r.n0 + right), Load4(r.o0 + right), beyond16_r);
    __m128i p01 = _mm_blendv_epi8(Load4(r.n1 + left), Load4(r.o1 + left), beyond16);
    __m128i p11 = _mm_blendv_epi8(Load4(r.n1 + right), Load4(r.o1 + right), beyond16_r);
    if (!_mm256_testz_si256(e.ring, e.ring)) {
      const TRippleSource8 s = RippleSource8(v, r, e, i);
      // The word of pixel x is at 4 (x div 2); its pixel is the high half for odd x.
      const __m256i word0 = _mm256_slli_epi32(_mm256_srli_epi32(s.fx0, 1), 2);
      const __m256i word1 = _mm256_slli_epi32(_mm256_srli_epi32(s.fx1, 1), 2);
      const __m256i half0 = _mm256_slli_epi32(_mm256_and_si256(s.fx0, one), 4);
      const __m256i half1 = _mm256_slli_epi32(_mm256_and_si256(s.fx1, one), 4);
      const __m128i ring16 = Masks16(e.ring), ring16_r = _mm_shuffle_epi8(ring16, reverse);
      p00 = _mm_blendv_epi8(p00, Gather16(base, _mm256_add_epi32(s.row0, word0), half0, e.ring), ring16);
      const __m128i g10 = Gather16(base, _mm256_add_epi32(s.row0, word1), half1, e.ring);
      p10 = _mm_blendv_epi8(p10, _mm_shuffle_epi8(g10, reverse), ring16_r);
      p01 = _mm_blendv_epi8(p01, Gather16(base, _mm256_add_epi32(s.row1, word0), half0, e.ring), ring16);
      const __m128i g11 = Gather16(base, _mm256_add_epi32(s.row1, word1), half1, e.ring);
      p11 = _mm_blendv_epi8(p11, _mm_shuffle_epi8(g11, reverse), ring16_r);
    }
    Store4(r.d0 + left, p00);
    Store4(r.d0 + right, p10);
    Store4(r.d1 + left, p01);
    Store4(r.d1 + right, p11);
  }
  RippleReference<2>(v, j, i, i_end);
}
#endif

}  // namespace

TRingRows RingRows(TSimdLevel level) {
  TRingRows r;
  r.spot[2] = SpotSegment<2>;
  r.spot[4] = SpotSegment<4>;
  r.ripple[2] = RippleReference<2>;
  r.ripple[4] = RippleReference<4>;
#if defined(__SSE2__)
  if (level == TSimdLevel::Sse2) {
    r.spot[2] = SpotSegment16Sse2;
    r.spot[4] = SpotSegment32Sse2;
  } else if (level == TSimdLevel::Avx2) {
    r.spot[2] = SpotSegment16Avx2;
    r.spot[4] = SpotSegment32Avx2;
    r.ripple[2] = RippleRun16Avx2;
    r.ripple[4] = RippleRun32Avx2;
  }
#endif
  return r;
}

}  // namespace kova::pixels
