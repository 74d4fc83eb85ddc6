// The ripple's rows: the reference forms (ring_rows.h) at 15/16 and 32 bits and the vector rows with
// AVX2 and AVX-512 (compiled for those here, called only when the processor has them).
#include "graphics/pixels/ring_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "graphics/pixels/ops.h"
#include "graphics/pixels/ring_rows_parts.h"

namespace kova::pixels {

namespace {

#if defined(__SSE2__)
using ring_copies::CopyBytesAvx2;
#endif

// Entries from .. to - 1 of the run begin .. end of quarter row j.
template <int Bytes>
void RippleSourcesPart(const TRippleArgs& g, int32_t j, int32_t from, int32_t to, int32_t begin, int32_t end,
                       const TRippleRun& out) {
  const int64_t pitch = g.n.pitch / Bytes;
  const size_t row = size_t(j) * size_t(g.qw);
  for (int32_t i = from; i < to; ++i) {
    const int32_t d = g.dist[row + size_t(i)];
    const int64_t r = int64_t(d) + g.wave[std::clamp(g.last + d - g.t, 0, g.last)];
    const int64_t sx = int64_t(g.cos_map[row + size_t(i)]) * r / 65536 + g.hw;
    const int64_t sy = int64_t(g.sin_map[row + size_t(i)]) * r / 65536 + g.hh;
    const bool displaced = sx >= 0 && sx < g.w && sy >= 0 && sy < g.h;
    const int64_t fx = displaced ? sx : i, rows = (displaced ? sy - j : 0) * pitch;
    const size_t m = size_t(i - begin), back = size_t(end - 1 - i);
    out.top_left[m] = int32_t(rows + fx);
    out.top_right[back] = int32_t(rows + g.w - 1 - fx);
    out.bottom_left[m] = int32_t(fx - rows);
    out.bottom_right[back] = int32_t(g.w - 1 - fx - rows);
  }
}

template <int Bytes>
void RippleSources(const TRippleArgs& g, int32_t j, int32_t i_begin, int32_t i_end, const TRippleRun& out) {
  RippleSourcesPart<Bytes>(g, j, i_begin, i_end, i_begin, i_end, out);
}

template <int Bytes>
void RingGather(uint8_t* out, const uint8_t* row, const int32_t* offs, int32_t n) {
  for (int32_t m = 0; m < n; ++m) std::memcpy(out + ptrdiff_t(m) * Bytes, row + ptrdiff_t(offs[m]) * Bytes, Bytes);
}

inline void CopyBytes(uint8_t* d, const uint8_t* s, size_t n) { std::memcpy(d, s, n); }

// The copies of quarter row j's two screen rows: the old picture before and after the ring, the new
// one between its runs, each over the entries in `copies` only.
template <int Bytes, void (*Copy)(uint8_t*, const uint8_t*, size_t) = CopyBytes>
void RippleRowCopies(const TRippleArgs& g, int32_t j, int32_t ia, int32_t ib, TRippleCopies copies) {
  const auto copy = [](uint8_t* d, const uint8_t* from, int32_t x0, int32_t x1) {
    if (x0 < x1) Copy(d + ptrdiff_t(x0) * Bytes, from + ptrdiff_t(x0) * Bytes, size_t(x1 - x0) * Bytes);
  };
  const int32_t c0 = std::max(copies.begin, 0), c1 = std::min(copies.end, g.qw);
  // Entries o0 .. o1 - 1 beyond the ring, n0 .. n1 - 1 behind it; entry i stands for columns i and
  // w - 1 - i.
  const int32_t o0 = c0, o1 = std::min(ia, c1);
  const int32_t n0 = std::max(ib, c0), n1 = c1;
  for (const bool top : {true, false}) {
    if (top && j >= g.hh) continue;
    const int32_t y = top ? j : g.h - 1 - j;
    uint8_t* d = g.d.Row(y);
    const uint8_t* o = g.o.Row(y);
    const uint8_t* n = g.n.Row(y);
    // Left to right along the row.
    if (o0 < o1) copy(d, o, o0, std::min(o1, g.hw));
    if (n0 < n1 && n1 == g.qw) {
      copy(d, n, std::min(n0, g.hw), g.w - n0);  // across the centre in one
    } else if (n0 < n1) {
      copy(d, n, n0, std::min(n1, g.hw));
      copy(d, n, g.w - n1, g.w - n0);
    }
    if (o0 < o1) copy(d, o, g.w - o1, g.w - o0);
  }
}

// Quarter row j by the sources of its ring run, then each run's pixels gathered by them.
template <int Bytes, TRippleSourcesFn Sources, TRingGatherFn Gather>
void RippleRowsBySources(const TRippleArgs& g, int32_t j, int32_t ia, int32_t ib, TRippleCopies copies,
                         int32_t* scratch) {
  const size_t qw = size_t(g.qw);
  const TRippleRun run{scratch, scratch + qw, scratch + 2 * qw, scratch + 3 * qw};
  if (ia < ib) Sources(g, j, ia, ib, run);
  const int32_t la = std::min(ia, g.hw), lb = std::min(ib, g.hw);
  RippleRowCopies<Bytes>(g, j, ia, ib, copies);
  for (const bool top : {true, false}) {
    if (top && j >= g.hh) continue;
    const int32_t y = top ? j : g.h - 1 - j;
    uint8_t* d = g.d.Row(y);
    const uint8_t* n = g.n.Row(y);
    if (la < lb) Gather(d + ptrdiff_t(la) * Bytes, n, top ? run.top_left : run.bottom_left, lb - la);
    if (ia < ib) Gather(d + ptrdiff_t(g.w - ib) * Bytes, n, top ? run.top_right : run.bottom_right, ib - ia);
  }
}

#if defined(__SSE2__)
// (value x r) div 65536, toward zero.
__attribute__((target("avx2"))) inline __m256i ScaleQ16(__m256i value, __m256i r, __m256i low16) {
  const __m256i p = _mm256_mullo_epi32(value, r);
  return _mm256_srai_epi32(_mm256_add_epi32(p, _mm256_and_si256(_mm256_srai_epi32(p, 31), low16)), 16);
}

// The wave at the entries' k (clamped to the wave): neighbouring entries differ by at most 1 in
// distance, so the eight lie within eight entries of the wave from the least.
__attribute__((target("avx2"))) inline __m256i WaveOf(const TRippleArgs& v, __m128i dist16, __m256i kc) {
  const int32_t least = _mm_extract_epi16(_mm_minpos_epu16(dist16), 0);
  const int32_t first = std::clamp(v.last + least - v.t, 0, v.last);
  const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.wave + first));
  return _mm256_permutevar8x32_epi32(window, _mm256_sub_epi32(kc, _mm256_set1_epi32(first)));
}

// The run's sources eight entries at a time, as the reference computes them, and the rest by the
// reference.
template <int Bytes>
__attribute__((target("avx2"))) void RippleSourcesAvx2(const TRippleArgs& args, int32_t j, int32_t i_begin,
                                                       int32_t i_end, const TRippleRun& out) {
  if (!args.vectors) return RippleSources<Bytes>(args, j, i_begin, i_end, out);
  const TRippleArgs v = args;
  const size_t row = size_t(j) * size_t(v.qw);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i zero = _mm256_setzero_si256(), minus1 = _mm256_set1_epi32(-1), low16 = _mm256_set1_epi32(0xFFFF);
  const __m256i k_base = _mm256_set1_epi32(v.last - v.t), last = _mm256_set1_epi32(v.last);
  const __m256i hw = _mm256_set1_epi32(v.hw), hh = _mm256_set1_epi32(v.hh), w = _mm256_set1_epi32(v.w);
  const __m256i h = _mm256_set1_epi32(v.h), w1 = _mm256_set1_epi32(v.w - 1), vj = _mm256_set1_epi32(j);
  const __m256i pitch = _mm256_set1_epi32(int32_t(v.n.pitch / Bytes));
  int32_t i = i_begin;
  for (; i + 8 <= i_end; i += 8) {
    const __m128i dist16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.dist + row + size_t(i)));
    const __m256i dist = _mm256_cvtepu16_epi32(dist16);
    const __m256i kc = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(dist, k_base), zero), last);
    const __m256i radius = _mm256_add_epi32(dist, WaveOf(v, dist16, kc));
    const __m256i cos = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.cos_map + row + size_t(i)));
    const __m256i sin = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.sin_map + row + size_t(i)));
    const __m256i sx = _mm256_add_epi32(ScaleQ16(cos, radius, low16), hw);
    const __m256i sy = _mm256_add_epi32(ScaleQ16(sin, radius, low16), hh);
    const __m256i in = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(sx, minus1), _mm256_cmpgt_epi32(w, sx)),
                                        _mm256_and_si256(_mm256_cmpgt_epi32(sy, minus1), _mm256_cmpgt_epi32(h, sy)));
    const __m256i fx = _mm256_blendv_epi8(_mm256_add_epi32(_mm256_set1_epi32(i), lanes), sx, in);
    const __m256i rows = _mm256_mullo_epi32(_mm256_and_si256(_mm256_sub_epi32(sy, vj), in), pitch);
    const __m256i fx1 = _mm256_sub_epi32(w1, fx);
    const size_t m = size_t(i - i_begin), back = size_t(i_end - 8 - i);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.top_left + m), _mm256_add_epi32(rows, fx));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.bottom_left + m), _mm256_sub_epi32(fx, rows));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.top_right + back),
                        _mm256_permutevar8x32_epi32(_mm256_add_epi32(rows, fx1), reverse));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.bottom_right + back),
                        _mm256_permutevar8x32_epi32(_mm256_sub_epi32(fx1, rows), reverse));
  }
  RippleSourcesPart<Bytes>(v, j, i, i_end, i_begin, i_end, out);
}

// Eight pixels a gather at 32 bits.
__attribute__((target("avx2"))) void RingGather32Avx2(uint8_t* out, const uint8_t* row, const int32_t* offs,
                                                      int32_t n) {
  const int* base = reinterpret_cast<const int*>(row);
  int32_t m = 0;
  for (; m + 8 <= n; m += 8) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offs + m));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + ptrdiff_t(m) * 4), _mm256_i32gather_epi32(base, at, 4));
  }
  RingGather<4>(out + ptrdiff_t(m) * 4, row, offs + m, n - m);
}

// At 15 and 16 bits each pixel comes from the 32-bit word that holds it (the row starts on such a
// word and the surface's rows hold whole ones, so the word stays inside the surface).
__attribute__((target("avx2"))) void RingGather16Avx2(uint8_t* out, const uint8_t* row, const int32_t* offs,
                                                      int32_t n) {
  const int* base = reinterpret_cast<const int*>(row);
  const __m256i one = _mm256_set1_epi32(1), low16 = _mm256_set1_epi32(0xFFFF);
  int32_t m = 0;
  for (; m + 8 <= n; m += 8) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offs + m));
    const __m256i word = _mm256_i32gather_epi32(base, _mm256_srai_epi32(at, 1), 4);
    const __m256i px = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_slli_epi32(_mm256_and_si256(at, one), 4)), low16);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(px, px), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ptrdiff_t(m) * 2), _mm256_castsi256_si128(packed));
  }
  RingGather<2>(out + ptrdiff_t(m) * 2, row, offs + m, n - m);
}

// ---- The ripple's rows with AVX2 ----
//
// As with AVX-512, without gathers: eight ring entries a vector, each of the four mirrored pixels
// picked out of a stretch of 16 pixels of its source row, loaded whole, once for each source row the
// eight use. The stretch begins 4 pixels before the first entry's source, so that it holds the
// eight sources whichever way the wave displaces them, as long as the displacement changes little
// along them. Vectors whose sources lie beyond the stretches, and runs shorter than a vector, go
// through the reference.

// The sources of the eight entries from i, as the reference computes them: their columns fx and the
// rows of the top-left pixels, counted from j.
struct TRippleSources8 {
  __m256i fx, oy;
};

__attribute__((target("avx2"))) inline TRippleSources8 RippleSourcesOf8(const TRippleArgs& v, int32_t j, int32_t i) {
  const size_t at = size_t(j) * size_t(v.qw) + size_t(i);
  const __m128i dist16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.dist + at));
  const __m256i dist = _mm256_cvtepu16_epi32(dist16);
  const __m256i kc = _mm256_min_epi32(
      _mm256_max_epi32(_mm256_add_epi32(dist, _mm256_set1_epi32(v.last - v.t)), _mm256_setzero_si256()),
      _mm256_set1_epi32(v.last));
  const __m256i radius = _mm256_add_epi32(dist, WaveOf(v, dist16, kc));
  const __m256i low16 = _mm256_set1_epi32(0xFFFF), minus1 = _mm256_set1_epi32(-1);
  const __m256i cos = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.cos_map + at));
  const __m256i sin = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.sin_map + at));
  const __m256i sx = _mm256_add_epi32(ScaleQ16(cos, radius, low16), _mm256_set1_epi32(v.hw));
  const __m256i sy = _mm256_add_epi32(ScaleQ16(sin, radius, low16), _mm256_set1_epi32(v.hh));
  const __m256i in = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpgt_epi32(sx, minus1), _mm256_cmpgt_epi32(_mm256_set1_epi32(v.w), sx)),
      _mm256_and_si256(_mm256_cmpgt_epi32(sy, minus1), _mm256_cmpgt_epi32(_mm256_set1_epi32(v.h), sy)));
  const __m256i own = _mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  return TRippleSources8{_mm256_blendv_epi8(own, sx, in),
                         _mm256_and_si256(_mm256_sub_epi32(sy, _mm256_set1_epi32(j)), in)};
}

// The pixels of eight places 0 .. 15 in a stretch of 16 pixels, one to a 32-bit lane. At 32 bits
// a permute of each half of the stretch, the halves chosen by the place's bit 3; at 15 and 16 bits
// the 32-bit word holding the pixel, shifted down to it (the bits above it cleared by Pack8).
template <int Bytes>
struct TPick8;

template <>
struct TPick8<4> {
  __m256i at;
  __m256 high;
  __attribute__((target("avx2"))) explicit TPick8(__m256i places)
      : at(places), high(_mm256_castsi256_ps(_mm256_slli_epi32(places, 28))) {}
  __attribute__((target("avx2"))) __m256i From(const uint8_t* p) const {
    const __m256 lo = _mm256_castsi256_ps(
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), at));
    const __m256 hi = _mm256_castsi256_ps(
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), at));
    return _mm256_castps_si256(_mm256_blendv_ps(lo, hi, high));
  }
};

template <>
struct TPick8<2> {
  __m256i word, shift;
  __attribute__((target("avx2"))) explicit TPick8(__m256i places)
      : word(_mm256_srli_epi32(places, 1)),
        shift(_mm256_slli_epi32(_mm256_and_si256(places, _mm256_set1_epi32(1)), 4)) {}
  __attribute__((target("avx2"))) __m256i From(const uint8_t* p) const {
    return _mm256_srlv_epi32(
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), word), shift);
  }
};

__attribute__((target("avx2"))) inline __m256i Keep8(__m256i old_px, __m256i new_px, __m256i k) {
  return _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(old_px), _mm256_castsi256_ps(new_px), _mm256_castsi256_ps(k)));
}

// Two vectors of TPick8<2>'s pixels as words: the top row's in the low half, the bottom row's in the
// high one.
__attribute__((target("avx2"))) inline __m256i Pack8(__m256i top, __m256i bottom) {
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_and_si256(top, low16), _mm256_and_si256(bottom, low16)),
                                  0xD8);
}

// The eight entries' pixels picked by `left` and `right` out of the stretches at n_left and n_right
// of the new layer's row 0 (their source rows counted from j in oy, and in oy_right for the right
// vector's lanes) and stored at x = i and x = w - 8 - i: the top row's where top. The left run's
// eight pixels are stored before the right run's, so that the middle column of an odd width, in
// both, takes the right form as in the reference.
template <int Bytes, class Pick>
__attribute__((target("avx2"))) inline void RippleStore8(const TRippleArgs& g, int32_t j, int32_t i, bool top,
                                                         __m256i oy, __m256i oy_right, const Pick& left,
                                                         const Pick& right, const uint8_t* n_left,
                                                         const uint8_t* n_right) {
  const ptrdiff_t pitch = g.n.pitch;
  const int32_t y_bottom = g.h - 1 - j;
  // Lane 0's source row for all lanes first, then the other rows over their own lanes.
  alignas(32) int32_t rows[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(rows), oy);
  int32_t v = rows[0];
  __m256i top_left = _mm256_setzero_si256(), top_right = top_left;
  if (top) {
    const ptrdiff_t y = ptrdiff_t(j + v) * pitch;
    top_left = left.From(n_left + y);
    top_right = right.From(n_right + y);
  }
  const ptrdiff_t y = ptrdiff_t(y_bottom - v) * pitch;
  __m256i bottom_left = left.From(n_left + y), bottom_right = right.From(n_right + y);
  const __m256i first = _mm256_cmpeq_epi32(oy, _mm256_set1_epi32(v));
  uint32_t rest = ~uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(first))) & 0xFF;
  while (rest) {
    v = rows[std::countr_zero(rest)];
    const __m256i vv = _mm256_set1_epi32(v);
    const __m256i k_left = _mm256_cmpeq_epi32(oy, vv), k_right = _mm256_cmpeq_epi32(oy_right, vv);
    rest &= ~uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(k_left)));
    if (top) {
      const ptrdiff_t yt = ptrdiff_t(j + v) * pitch;
      top_left = Keep8(top_left, left.From(n_left + yt), k_left);
      top_right = Keep8(top_right, right.From(n_right + yt), k_right);
    }
    const ptrdiff_t yb = ptrdiff_t(y_bottom - v) * pitch;
    bottom_left = Keep8(bottom_left, left.From(n_left + yb), k_left);
    bottom_right = Keep8(bottom_right, right.From(n_right + yb), k_right);
  }
  uint8_t* const d_top = g.d.Row(j);
  uint8_t* const d_bottom = g.d.Row(y_bottom);
  const ptrdiff_t x_left = ptrdiff_t(i) * Bytes, x_right = ptrdiff_t(g.w - 8 - i) * Bytes;
  if constexpr (Bytes == 4) {
    if (top) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d_top + x_left), top_left);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d_top + x_right), top_right);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d_bottom + x_left), bottom_left);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d_bottom + x_right), bottom_right);
  } else {
    const __m256i lefts = Pack8(top_left, bottom_left), rights = Pack8(top_right, bottom_right);
    if (top) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d_top + x_left), _mm256_castsi256_si128(lefts));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d_top + x_right), _mm256_castsi256_si128(rights));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d_bottom + x_left), _mm256_extracti128_si256(lefts, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d_bottom + x_right), _mm256_extracti128_si256(rights, 1));
  }
}

// Entries i .. i + 7 of quarter row j: the top row's pixels where top.
template <int Bytes>
__attribute__((target("avx2"))) inline void RippleRing8(const TRippleArgs& g, int32_t j, int32_t i, bool top) {
  const TRippleSources8 s = RippleSourcesOf8(g, j, i);
  // The stretches: the left run's from 4 pixels before the first source, inside the row, and its
  // mirror image. The right vector's lanes are reversed (its lane m is entry i + 7 - m), so its
  // places are the left ones reversed and mirrored within the stretch.
  const int32_t at_left = std::clamp(_mm256_cvtsi256_si32(s.fx) - 4, 0, g.w - 16);
  const int32_t at_right = g.w - 16 - at_left;
  const __m256i left = _mm256_sub_epi32(s.fx, _mm256_set1_epi32(at_left));
  if (!_mm256_testz_si256(left, _mm256_set1_epi32(~15))) {
    const TRippleDirect<Bytes> direct{g.d, g.o, g.n};
    return RippleEntries<TRippleDirect<Bytes>, false>(direct, g, j, i, i + 8);
  }
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i oy_right = _mm256_permutevar8x32_epi32(s.oy, reverse);
  const uint8_t* const n = g.n.base;
  const TPick8<Bytes> left16(left);
  const TPick8<Bytes> right16(_mm256_xor_si256(_mm256_permutevar8x32_epi32(left, reverse), _mm256_set1_epi32(15)));
  RippleStore8<Bytes>(g, j, i, top, s.oy, oy_right, left16, right16, n + ptrdiff_t(at_left) * Bytes,
                      n + ptrdiff_t(at_right) * Bytes);
}

// The run in whole vectors, the last one over the one before where the run is not a whole number of
// them (its pixels written twice come out the same); a run shorter than a vector by the reference.
template <int Bytes>
__attribute__((target("avx2"))) void RippleRowsAvx2(const TRippleArgs& args, int32_t j, int32_t ia, int32_t ib,
                                                    TRippleCopies copies, int32_t* scratch) {
  if (!args.vectors || args.w < 16) {
    return RippleRowsBySources<Bytes, RippleSourcesAvx2<Bytes>, Bytes == 4 ? RingGather32Avx2 : RingGather16Avx2>(
        args, j, ia, ib, copies, scratch);
  }
  const TRippleArgs g = args;
  RippleRowCopies<Bytes, CopyBytesAvx2>(g, j, ia, ib, copies);
  if (ib - ia < 8) {
    const TRippleDirect<Bytes> direct{g.d, g.o, g.n};
    return RippleEntries<TRippleDirect<Bytes>, false>(direct, g, j, ia, ib);
  }
  const bool top = j < g.hh;
  for (int32_t i = ia; i < ib; i += 8) RippleRing8<Bytes>(g, j, std::min(i, ib - 8), top);
}

// ---- The ripple's rows with AVX-512 ----
//
// Sixteen ring entries a vector. Their sources lie near their own places (the wave displaces them by
// a few pixels), so each of the four mirrored pixels is picked out of a stretch of 32 pixels of its
// source row around its own, loaded whole, by a permute in place of a gather: once for each source
// row the sixteen use. Entries whose sources lie beyond the stretches go through the reference.

// The sources of sixteen entries from i (the first `valid` lanes): their columns fx and the rows fy
// of the top-left pixels, as the reference computes them.
struct TRippleSources16 {
  __m512i fx, fy;
};

__attribute__((target("avx2,avx512f,avx512bw"))) inline __m512i ScaleQ16x16(__m512i value, __m512i r) {
  const __m512i p = _mm512_mullo_epi32(value, r);
  return _mm512_srai_epi32(_mm512_add_epi32(p, _mm512_srli_epi32(_mm512_srai_epi32(p, 31), 16)), 16);
}

__attribute__((target("avx2,avx512f,avx512bw"))) inline TRippleSources16 RippleSourcesOf16(const TRippleArgs& v,
                                                                                           size_t at, int32_t i,
                                                                                           int32_t j, int32_t count,
                                                                                           __mmask16 valid) {
  const __m512i dist = _mm512_cvtepu16_epi32(
      _mm512_castsi512_si256(_mm512_maskz_loadu_epi16(__mmask32(valid), v.dist + at)));
  // The distances fall along the row by at most 1 an entry: the wave's entries lie within sixteen
  // from the last one's (k clamped as in the reference).
  const int32_t first = std::clamp(v.last + int32_t(v.dist[at + size_t(count) - 1]) - v.t, 0, v.last);
  const int32_t window = std::min(v.last - first + 1, 16);
  const __m512i wave = _mm512_maskz_loadu_epi32(__mmask16((1u << window) - 1), v.wave + first);
  const __m512i kc = _mm512_min_epi32(_mm512_max_epi32(_mm512_add_epi32(dist, _mm512_set1_epi32(v.last - v.t)),
                                                       _mm512_setzero_si512()),
                                      _mm512_set1_epi32(v.last));
  const __m512i radius =
      _mm512_add_epi32(dist, _mm512_permutexvar_epi32(_mm512_sub_epi32(kc, _mm512_set1_epi32(first)), wave));
  const __m512i cos = _mm512_maskz_loadu_epi32(valid, v.cos_map + at);
  const __m512i sin = _mm512_maskz_loadu_epi32(valid, v.sin_map + at);
  const __m512i sx = _mm512_add_epi32(ScaleQ16x16(cos, radius), _mm512_set1_epi32(v.hw));
  const __m512i sy = _mm512_add_epi32(ScaleQ16x16(sin, radius), _mm512_set1_epi32(v.hh));
  const __mmask16 in = _mm512_cmplt_epu32_mask(sx, _mm512_set1_epi32(v.w)) &
                       _mm512_cmplt_epu32_mask(sy, _mm512_set1_epi32(v.h));
  const __m512i own =
      _mm512_add_epi32(_mm512_set1_epi32(i), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  return TRippleSources16{_mm512_mask_mov_epi32(own, in, sx), _mm512_mask_mov_epi32(_mm512_set1_epi32(j), in, sy)};
}

// The moves of sixteen entries from `at` (the lanes of `valid`, below `end`; all on the ring), their
// columns and rows less their own, from the table of moves: each lane's byte for the value at its k
// picked out of the entries' bytes. `lane_bytes` holds m x move_levels in byte m, where entry m's
// bytes start.
struct TRippleMoves16 {
  __m512i dx, dy;
};

__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"))) inline TRippleMoves16
RippleMovesOf16(const TRippleArgs& v, size_t at, int32_t end, __mmask16 valid, __m128i lane_bytes) {
  // The distances fall along the row by at most 1 an entry, so the sixteen lie within sixteen of
  // the last one's, the least: the levels of their k are a window of sixteen from the least k on.
  const int32_t least = v.dist[at + size_t(end) - 1];
  const __m256i dist = end == 16 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.dist + at))
                                 : _mm256_maskz_loadu_epi16(valid, v.dist + at);
  const __m128i above = _mm256_cvtepi16_epi8(_mm256_sub_epi16(dist, _mm256_set1_epi16(int16_t(least))));
  const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.move_level + (v.last + least - v.t)));
  const __m128i index = _mm_add_epi8(_mm_shuffle_epi8(window, above), lane_bytes);
  const int8_t* const m = v.moves + at * size_t(v.move_levels);
  const __m512i picked =
      _mm512_permutex2var_epi8(_mm512_loadu_si512(m), _mm512_zextsi128_si512(index), _mm512_loadu_si512(m + 64));
  const __m512i both = _mm512_cvtepi8_epi32(_mm512_castsi512_si128(picked));
  return TRippleMoves16{_mm512_srai_epi32(_mm512_slli_epi32(both, 28), 28), _mm512_srai_epi32(both, 4)};
}

// Byte m of the result: m x the number of levels of the moves.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) inline __m128i LaneBytesOfMoves(const TRippleArgs& v) {
  const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm256_cvtepi16_epi8(_mm256_mullo_epi16(lanes, _mm256_set1_epi16(int16_t(v.move_levels))));
}

// The lanes of k of `at`, places in a stretch of 32 pixels at p, replaced by the pixels there (the
// first sixteen lanes; at 15 and 16 bits of the low half of the vector, its words).
template <int Bytes>
__attribute__((target("avx2,avx512f,avx512bw"))) inline __m512i Pick16(const uint8_t* p, __mmask16 k, __m512i at) {
  if constexpr (Bytes == 4) {
    return _mm512_mask2_permutex2var_epi32(_mm512_loadu_si512(p), at, k, _mm512_loadu_si512(p + 64));
  }
  return _mm512_mask_permutexvar_epi16(at, __mmask32(k), at, _mm512_loadu_si512(p));
}

// Sixteen pixels stored at p, the lanes of k (lane m at pixel m).
template <int Bytes>
__attribute__((target("avx2,avx512f,avx512bw"))) inline void Store16(uint8_t* p, __mmask16 k, __m512i px) {
  if constexpr (Bytes == 4) return _mm512_mask_storeu_epi32(p, k, px);
  _mm512_mask_storeu_epi16(p, __mmask32(k), px);
}

// The sixteen lanes in reverse order.
template <int Bytes>
__attribute__((target("avx2,avx512f,avx512bw"))) inline __m512i Reverse16(__m512i px) {
  const __m512i back = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  if constexpr (Bytes == 4) return _mm512_permutexvar_epi32(back, px);
  return _mm512_permutexvar_epi16(_mm512_zextsi256_si512(_mm512_cvtepi32_epi16(back)), px);
}

// The stretches of sixteen entries from i: 8 pixels before the left run's vector (x = i ..) and the
// right one's (x = w - 16 - i .., lanes reversed), inside the row. The right pixels' sources are the
// left ones' mirrored.
struct TStretches16 {
  int32_t left, right;
};
inline TStretches16 StretchesOf16(const TRippleArgs& g, int32_t i) {
  return {std::clamp(i - 8, 0, g.w - 32), std::clamp(g.w - 24 - i, 0, g.w - 32)};
}

// What the ring entries i + begin .. i + end - 1 of a vector of sixteen from i need before their
// pixels are picked: each lane's place in the left and the right stretch and its source row counted
// from j, and the first lane's row with the lanes that share it.
struct TRipplePlan16 {
  __m512i left, right, oy;
  int32_t i = 0, begin = 0, end = 0;  // the entries i + begin .. i + end - 1
  __mmask16 valid = 0;
  bool beyond = false;  // a source lies outside the stretches: the entries go through the reference
  int32_t first_row = 0;
  __mmask16 first_lanes = 0;
};

// Inlined into the run's loop, as the two of them must be to overlap there.
template <int Bytes>
[[gnu::always_inline]] __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"))) inline TRipplePlan16
RipplePlan16(const TRippleArgs& g, int32_t j, int32_t i, int32_t begin, int32_t end, __m128i lane_bytes) {
  TRipplePlan16 p;
  p.i = i, p.begin = begin, p.end = end;
  p.valid = __mmask16(((1u << end) - 1) & ~((1u << begin) - 1));
  const size_t at_entry = size_t(j) * size_t(g.qw) + size_t(i);
  const TStretches16 at = StretchesOf16(g, i);
  if (g.moves) {
    // The source columns are i + m + dx: their places in the stretches follow from the moves.
    const TRippleMoves16 m = RippleMovesOf16(g, at_entry, end, p.valid, lane_bytes);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    p.left = _mm512_add_epi32(m.dx, _mm512_add_epi32(lanes, _mm512_set1_epi32(i - at.left)));
    p.right = _mm512_sub_epi32(_mm512_sub_epi32(_mm512_set1_epi32(g.w - 1 - at.right - i), lanes), m.dx);
    p.oy = m.dy;
  } else {
    const TRippleSources16 s = RippleSourcesOf16(g, at_entry, i, j, end, p.valid);
    p.left = _mm512_sub_epi32(s.fx, _mm512_set1_epi32(at.left));
    p.right = _mm512_sub_epi32(_mm512_set1_epi32(g.w - 1 - at.right), s.fx);
    p.oy = _mm512_sub_epi32(s.fy, _mm512_set1_epi32(j));
  }
  const __m512i limit = _mm512_set1_epi32(31);
  p.beyond = (_mm512_mask_cmpgt_epu32_mask(p.valid, p.left, limit) |
              _mm512_mask_cmpgt_epu32_mask(p.valid, p.right, limit)) != 0;
  const __m512i row0 = _mm512_permutexvar_epi32(_mm512_set1_epi32(begin), p.oy);
  p.first_row = _mm512_cvtsi512_si32(row0);
  p.first_lanes = _mm512_mask_cmpeq_epi32_mask(p.valid, p.oy, row0);
  return p;
}

// The planned entries of quarter row j drawn: the top row's pixels where top.
template <int Bytes>
[[gnu::always_inline]] __attribute__((target("avx2,avx512f,avx512bw"))) inline void
RippleDraw16(const TRippleArgs& g, int32_t j, const TRipplePlan16& p, bool top) {
  const int32_t i = p.i;
  if (p.beyond) {
    const TRippleDirect<Bytes> direct{g.d, g.o, g.n};
    return RippleEntries<TRippleDirect<Bytes>, false>(direct, g, j, i + p.begin, i + p.end);
  }
  __m512i left = p.left, right = p.right;
  if constexpr (Bytes == 2) {
    left = _mm512_zextsi256_si512(_mm512_cvtepi32_epi16(left));
    right = _mm512_zextsi256_si512(_mm512_cvtepi32_epi16(right));
  }
  // Each vector's places turn into their pixels, a source row at a time: the first lane's row, then
  // the rows of the lanes left. The stretches of row j and of row h - 1 - j, moved by whole rows.
  const TStretches16 at = StretchesOf16(g, i);
  const int32_t y_bottom = g.h - 1 - j;
  const ptrdiff_t pitch = g.n.pitch;
  const uint8_t* const top_left_at = g.n.Row(j) + ptrdiff_t(at.left) * Bytes;
  const uint8_t* const top_right_at = g.n.Row(j) + ptrdiff_t(at.right) * Bytes;
  const uint8_t* const bottom_left_at = g.n.Row(y_bottom) + ptrdiff_t(at.left) * Bytes;
  const uint8_t* const bottom_right_at = g.n.Row(y_bottom) + ptrdiff_t(at.right) * Bytes;
  __m512i top_left = left, top_right = right, bottom_left = left, bottom_right = right;
  __mmask16 k = p.first_lanes, rest = __mmask16(p.valid & ~k);
  ptrdiff_t down = ptrdiff_t(p.first_row) * pitch;
  for (;;) {
    if (top) {
      top_left = Pick16<Bytes>(top_left_at + down, k, top_left);
      top_right = Pick16<Bytes>(top_right_at + down, k, top_right);
    }
    bottom_left = Pick16<Bytes>(bottom_left_at - down, k, bottom_left);
    bottom_right = Pick16<Bytes>(bottom_right_at - down, k, bottom_right);
    if (!rest) break;
    const __m512i row = _mm512_permutexvar_epi32(_mm512_set1_epi32(std::countr_zero(unsigned(rest))), p.oy);
    k = _mm512_mask_cmpeq_epi32_mask(rest, p.oy, row);
    rest = __mmask16(rest & ~k);
    down = ptrdiff_t(_mm512_cvtsi512_si32(row)) * pitch;
  }
  // The left run holds the entries below hw; the right one's vector ends at x = w - 1 - i.
  const __mmask16 below = i + 16 <= g.hw ? p.valid : __mmask16(p.valid & ((1u << std::max(g.hw - i, 0)) - 1));
  const __mmask16 mirrored = __mmask16(((1u << (p.end - p.begin)) - 1) << (16 - p.end));
  const ptrdiff_t x_left = ptrdiff_t(i) * Bytes, x_right = ptrdiff_t(g.w - 16 - i) * Bytes;
  if (top) {
    Store16<Bytes>(g.d.Row(j) + x_left, below, top_left);
    Store16<Bytes>(g.d.Row(j) + x_right, mirrored, Reverse16<Bytes>(top_right));
  }
  Store16<Bytes>(g.d.Row(y_bottom) + x_left, below, bottom_left);
  Store16<Bytes>(g.d.Row(y_bottom) + x_right, mirrored, Reverse16<Bytes>(bottom_right));
}

// The run sixteen entries at a time, each vector's sources worked out before the vector before it is
// drawn: its picks then find their places and rows ready, and the sources' long chain of arithmetic
// runs beside the picks.
template <int Bytes>
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"))) void RippleRowsAvx512(
    const TRippleArgs& args, int32_t j, int32_t ia, int32_t ib, TRippleCopies copies, int32_t* scratch) {
  if (!args.vectors || args.w < 32) {
    return RippleRowsBySources<Bytes, RippleSourcesAvx2<Bytes>, Bytes == 4 ? RingGather32Avx2 : RingGather16Avx2>(
        args, j, ia, ib, copies, scratch);
  }
  const TRippleArgs g = args;
  RippleRowCopies<Bytes, CopyBytesAvx2>(g, j, ia, ib, copies);
  if (ia >= ib) return;
  const bool top = j < g.hh;
  const __m128i lane_bytes = LaneBytesOfMoves(g);
  // The vectors start on whole sixteens of entries, so that the left run's stores start on whole
  // cache lines (and the right run's where the width is a multiple of 16): the first vector holds
  // the entries from ia only.
  const int32_t first = ia / 16 * 16;
  TRipplePlan16 plan = RipplePlan16<Bytes>(g, j, first, ia - first, std::min(ib - first, 16), lane_bytes);
  for (int32_t i = first + 16; i < ib; i += 16) {
    const TRipplePlan16 next = RipplePlan16<Bytes>(g, j, i, 0, std::min(ib - i, 16), lane_bytes);
    RippleDraw16<Bytes>(g, j, plan, top);
    plan = next;
  }
  RippleDraw16<Bytes>(g, j, plan, top);
}

// The moves of quarter row j sixteen entries at a time, each value's as the reference works them
// out, then interleaved entry by entry.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"))) bool RippleMovesAvx512(
    const TRippleArgs& a, int32_t j, const int32_t* values, int32_t levels, int8_t* out) {
  // Byte m x levels + l of a group's moves is byte l x 16 + m of its values' rows.
  alignas(64) uint8_t order[128] = {};
  for (int32_t m = 0; m < 16; ++m) {
    for (int32_t l = 0; l < levels; ++l) order[m * levels + l] = uint8_t(l * 16 + m);
  }
  const __m512i order_low = _mm512_load_si512(order), order_high = _mm512_load_si512(order + 64);
  const size_t row = size_t(j) * size_t(a.qw);
  __mmask16 wrong = 0;
  for (int32_t i = 0; i < a.qw; i += 16) {
    const __mmask16 valid = __mmask16(a.qw - i >= 16 ? 0xFFFF : (1u << (a.qw - i)) - 1);
    const __m512i dist = _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(valid, a.dist + row + size_t(i)));
    const __m512i cos = _mm512_maskz_loadu_epi32(valid, a.cos_map + row + size_t(i));
    const __m512i sin = _mm512_maskz_loadu_epi32(valid, a.sin_map + row + size_t(i));
    const __m512i own =
        _mm512_add_epi32(_mm512_set1_epi32(i), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    alignas(64) uint8_t rows[128] = {};
    for (int32_t l = 0; l < levels; ++l) {
      const __m512i r = _mm512_add_epi32(dist, _mm512_set1_epi32(values[l]));
      const __m512i sx = _mm512_add_epi32(ScaleQ16x16(cos, r), _mm512_set1_epi32(a.hw));
      const __m512i sy = _mm512_add_epi32(ScaleQ16x16(sin, r), _mm512_set1_epi32(a.hh));
      const __mmask16 in =
          _mm512_cmplt_epu32_mask(sx, _mm512_set1_epi32(a.w)) & _mm512_cmplt_epu32_mask(sy, _mm512_set1_epi32(a.h));
      const __m512i dx = _mm512_maskz_sub_epi32(in, sx, own);
      const __m512i dy = _mm512_maskz_sub_epi32(in, sy, _mm512_set1_epi32(j));
      // Within -8 .. 7: 8 added, below 16.
      const __m512i eight = _mm512_set1_epi32(8), sixteen = _mm512_set1_epi32(16);
      wrong |= _mm512_mask_cmpge_epu32_mask(valid, _mm512_add_epi32(dx, eight), sixteen) |
               _mm512_mask_cmpge_epu32_mask(valid, _mm512_add_epi32(dy, eight), sixteen);
      const __m512i both = _mm512_or_si512(_mm512_and_si512(dx, _mm512_set1_epi32(15)), _mm512_slli_epi32(dy, 4));
      _mm_store_si128(reinterpret_cast<__m128i*>(rows + 16 * l), _mm512_cvtepi32_epi8(both));
    }
    const __m512i low = _mm512_load_si512(rows), high = _mm512_load_si512(rows + 64);
    int8_t* const at = out + size_t(i) * size_t(levels);
    _mm512_storeu_si512(at, _mm512_permutex2var_epi8(low, order_low, high));
    _mm512_storeu_si512(at + 64, _mm512_permutex2var_epi8(low, order_high, high));
  }
  return wrong == 0;
}
#endif

}  // namespace

void TRippleMoves::Build(const TRippleArgs& a, const int32_t* wave) {
  moves_.clear();
  level_.clear();
  levels_ = 0;
  const TRippleMovesFn row_moves = PixelOps().rings.ripple_moves;
  // Only where the vector rows run: every displaced radius within 15 bits.
  if (!row_moves || !a.vectors || a.last < 0 || a.qw <= 0 || a.qh <= 0) return;
  std::vector<int32_t> values(wave, wave + a.last + 1);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  const size_t levels = values.size(), entries = size_t(a.qw) * size_t(a.qh);
  if (levels > size_t(kMaxLevels)) return;
  std::vector<int8_t> moves(entries * levels + 128, 0);
  for (int32_t j = 0; j < a.qh; ++j) {
    if (!row_moves(a, j, values.data(), int32_t(levels), moves.data() + size_t(j) * size_t(a.qw) * levels)) return;
  }
  moves_ = std::move(moves);
  levels_ = int32_t(levels);
  level_.assign(size_t(a.last) + 1 + 15, 0);
  for (int32_t k = 0; k <= a.last; ++k) {
    level_[size_t(k)] = uint8_t(std::lower_bound(values.begin(), values.end(), wave[k]) - values.begin());
  }
}

void TRippleMoves::Use(TRippleArgs& a) const {
  a.moves = Empty() ? nullptr : moves_.data();
  a.move_level = Empty() ? nullptr : level_.data();
  a.move_levels = levels_;
}

void SetRippleRows(TRingRows& r, TSimdLevel level) {
  r.ripple_sources[2] = RippleSources<2>;
  r.ripple_sources[4] = RippleSources<4>;
  r.gather[2] = RingGather<2>;
  r.gather[4] = RingGather<4>;
  r.ripple_rows[2] = RippleRowsBySources<2, RippleSources<2>, RingGather<2>>;
  r.ripple_rows[4] = RippleRowsBySources<4, RippleSources<4>, RingGather<4>>;
#if defined(__SSE2__)
  if (level >= TSimdLevel::Avx2) {
    r.ripple_sources[2] = RippleSourcesAvx2<2>;
    r.ripple_sources[4] = RippleSourcesAvx2<4>;
    r.gather[2] = RingGather16Avx2;
    r.gather[4] = RingGather32Avx2;
    r.ripple_rows[2] = RippleRowsAvx2<2>;
    r.ripple_rows[4] = RippleRowsAvx2<4>;
    if (level == TSimdLevel::Avx512) {
      r.ripple_rows[2] = RippleRowsAvx512<2>;
      r.ripple_rows[4] = RippleRowsAvx512<4>;
      r.ripple_moves = RippleMovesAvx512;
    }
  }
#else
  (void)level;
#endif
}

}  // namespace kova::pixels
