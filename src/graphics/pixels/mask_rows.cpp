// The mask composition's rows: the reference forms (mask_rows.h) at 15/16 and 32 bits, and the
// vector forms with SSE2, AVX2 and AVX-512 (compiled for AVX2 and AVX-512 here, called only when
// the processor has them).
#include "graphics/pixels/mask_rows.h"

#include <cstring>
#include <type_traits>

#include "graphics/pixels/ops_reference.h"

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

// ---- The weighed mixes at 32 bits ----
// Each byte of a pixel with mask value w comes out as ((255 - w) o + w s + k) >> 8, o and s its
// old and new bytes: with k = 0 that is the blend, and for w = 0 or 255 a k of 255 gives the old
// or the new byte exactly (255 v + 255 = 256 v + 255 - v). So one multiply-add serves every mask
// value, with nothing to select but the pixels equal in both rows. A plan holds, for each group
// of eight pixels of a period, the pairs (255 - w, w) of its bytes as the pair products take them
// and each byte's k, 128 bytes a group; the row's last pixels (fewer than a group) take the mask
// rule itself. A computed P32 pixel's top byte is 0: a pair (0, 0) and no rounding at all give
// that, while a copied pixel keeps its own.
//
// The multiply-adds take each byte pair (o, s) less 128 as signed bytes: (255 - w)(o - 128) +
// w(s - 128) = x - 32640 lies within -32640..32385, so the pair products give it exactly, and
// 32640 + k added back in wrapping 16-bit arithmetic gives x + k (at most 65280) itself.

constexpr int32_t kGroup = 8;

// Two vectors held in registers: the compiler would otherwise fold a load of each into every
// instruction that reads it, and the mixes' loops are bound by their loads (the plan's too).
__attribute__((target("avx2"))) inline void Hold(__m256i& a, __m256i& b) { asm("" : "+x"(a), "+x"(b)); }

// The mask rule itself over pixels i .. n - 1 (a row's last pixels), after the fence of a
// streamed row.
template <class F>
void MixEnd(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m, int32_t i, int32_t n, bool equal,
            bool stream) {
  if (stream) _mm_sfence();
  TOpArgs a;
  a.skip_equal = equal;
  const ptrdiff_t at = ptrdiff_t(i) * F::kBytes;
  OverOf<F, OpMask>(d + at, o + at, s + at, m + i, n - i, a);
}

// A group's 32 bytes stored, or streamed past the caches as two 16-byte halves (a row start on a
// 16-byte boundary is all Streamable asks).
inline bool Streamable(const uint8_t* d) { return (reinterpret_cast<uintptr_t>(d) & 15) == 0; }
__attribute__((target("avx2"))) inline void Put(uint8_t* d, __m256i v, bool stream) {
  if (stream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(v));
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(v, 1));
  } else {
    Store32(d, v);
  }
}

// Each mask byte of eight over its pixel's four bytes.
__attribute__((target("avx2"))) inline __m256i Spread(const uint8_t* m) {
  const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)));
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12,
                                          0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  return _mm256_shuffle_epi8(v, spread);
}

// What each byte adds back (32640 + k, or 0 for a cleared byte) as 16-bit lanes, from its class
// in the low byte of the lane: 0xFF copied, 0x80 cleared, 0 blended.
__attribute__((target("avx2"))) inline __m256i Rounding(__m256i cls) {
  const __m256i copied = _mm256_cmpeq_epi16(cls, _mm256_set1_epi16(0xFF));
  const __m256i cleared = _mm256_cmpeq_epi16(cls, _mm256_set1_epi16(0x80));
  const __m256i k = _mm256_blendv_epi8(_mm256_set1_epi16(32640), _mm256_set1_epi16(32640 + 255), copied);
  return _mm256_andnot_si256(cleared, k);
}

template <bool Clear>
__attribute__((target("avx2"))) void Weigh4Avx2(uint8_t* plan, const uint8_t* m, int32_t n) {
  const __m256i z = _mm256_setzero_si256(), ones = _mm256_set1_epi8(-1);
  for (int32_t g = 0; g + kGroup <= n; g += kGroup) {
    const __m256i w = Spread(m + g);
    const __m256i copied = _mm256_or_si256(_mm256_cmpeq_epi8(w, z), _mm256_cmpeq_epi8(w, ones));
    __m256i iw = _mm256_xor_si256(w, ones), wv = w, cls = copied;
    if constexpr (Clear) {
      // The top byte of each computed pixel.
      const __m256i cleared = _mm256_andnot_si256(copied, _mm256_set1_epi32(int32_t(0xFF000000u)));
      iw = _mm256_andnot_si256(cleared, iw);
      wv = _mm256_andnot_si256(cleared, wv);
      cls = _mm256_blendv_epi8(cls, _mm256_set1_epi8(char(0x80)), cleared);
    }
    uint8_t* at = plan + ptrdiff_t(g) * 16;
    Store32(at, _mm256_unpacklo_epi8(iw, wv));
    Store32(at + 32, _mm256_unpackhi_epi8(iw, wv));
    Store32(at + 64, Rounding(_mm256_unpacklo_epi8(cls, z)));
    Store32(at + 96, Rounding(_mm256_unpackhi_epi8(cls, z)));
  }
}

template <class F, bool Equal>
__attribute__((target("avx2"))) void MixRows4(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m,
                                              const uint8_t* plan, int32_t period, int32_t n, bool stream) {
  const __m256i bias = _mm256_set1_epi8(char(0x80));
  const uint8_t* p = plan;
  const uint8_t* const again = plan + ptrdiff_t(period) * 16;
  int32_t i = 0;
  for (; i + kGroup <= n; i += kGroup, p += kGroup * 16) {
    if (p == again) p = plan;
    const ptrdiff_t at = ptrdiff_t(i) * 4;
    __m256i ov = Load32(o + at), sv = Load32(s + at);
    Hold(ov, sv);
    const __m256i os = _mm256_xor_si256(ov, bias), ss = _mm256_xor_si256(sv, bias);
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(Load32(p), _mm256_unpacklo_epi8(os, ss)), Load32(p + 64)), 8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(Load32(p + 32), _mm256_unpackhi_epi8(os, ss)), Load32(p + 96)), 8);
    __m256i out = _mm256_packus_epi16(lo, hi);
    if constexpr (Equal) out = _mm256_blendv_epi8(out, ov, _mm256_cmpeq_epi32(ov, sv));
    Put(d + at, out, stream);
  }
  MixEnd<F>(d, o, s, m, i, n, Equal, stream);
}


// ---- The weighed mix at 5-6-5 ----
// One channel value c (at most 63) of the old pixel and one of the new side by side in the bytes
// of a 16-bit lane are weighed by one multiply-add, (255 - w) c_o + w c_s + k, with k as at 32
// bits: 0 for a blend, 255 where w is 0 or 255 (the old or the new value exactly). A plan holds,
// for each group of sixteen pixels of a period, the pairs (255 - w, w) and the k of each pixel,
// 64 bytes a group. (At 5-5-5 a copied pixel keeps its unused top bit, which the channels do not
// carry: those rows take the mask rule onto a copy.)

constexpr int32_t kGroup16 = 16;

__attribute__((target("avx2"))) void Weigh565Avx2(uint8_t* plan, const uint8_t* m, int32_t n) {
  const __m256i z = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
  for (int32_t g = 0; g + kGroup16 <= n; g += kGroup16) {
    const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + g)));
    const __m256i copied = _mm256_or_si256(_mm256_cmpeq_epi16(w, z), _mm256_cmpeq_epi16(w, full));
    uint8_t* at = plan + ptrdiff_t(g) * 4;
    Store32(at, _mm256_or_si256(_mm256_sub_epi16(full, w), _mm256_slli_epi16(w, 8)));
    Store32(at + 32, _mm256_and_si256(copied, full));
  }
}

// The channel of mask M: its old and new values as the bytes of each lane, and the weighed sum x
// put back in place as x >> 8.
template <uint32_t M>
struct TLaneChannel {
  static constexpr int kShift = __builtin_ctz(M);
  static constexpr int kBits = __builtin_popcount(M);
  __attribute__((target("avx2"))) static __m256i Pairs(__m256i o, __m256i s) {
    const __m256i low = _mm256_set1_epi16(int16_t((1 << kBits) - 1)), high = _mm256_slli_epi16(low, 8);
    __m256i lo = _mm256_srli_epi16(o, kShift), hi;
    if constexpr (kShift + kBits < 16) lo = _mm256_and_si256(lo, low);
    if constexpr (kShift <= 8) hi = _mm256_slli_epi16(s, 8 - kShift);
    else hi = _mm256_srli_epi16(s, kShift - 8);
    return _mm256_or_si256(lo, _mm256_and_si256(hi, high));
  }
  __attribute__((target("avx2"))) static __m256i Put(__m256i x) {
    const __m256i mask = _mm256_set1_epi16(int16_t(M));
    if constexpr (kShift == 0) return _mm256_srli_epi16(x, 8);
    else if constexpr (kShift < 8) return _mm256_and_si256(_mm256_srli_epi16(x, 8 - kShift), mask);
    else return _mm256_and_si256(_mm256_slli_epi16(x, kShift - 8), mask);
  }
  __attribute__((target("avx2"))) static __m256i Mix(__m256i o, __m256i s, __m256i pairs, __m256i k) {
    return Put(_mm256_add_epi16(_mm256_maddubs_epi16(pairs, Pairs(o, s)), k));
  }
};

template <bool Equal>
__attribute__((target("avx2"))) void MixRows565(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m,
                                                const uint8_t* plan, int32_t period, int32_t n, bool stream) {
  using R = TLaneChannel<0xF800>;
  using G = TLaneChannel<0x7E0>;
  using B = TLaneChannel<0x1F>;
  const uint8_t* p = plan;
  const uint8_t* const again = plan + ptrdiff_t(period) * 4;
  int32_t i = 0;
  for (; i + kGroup16 <= n; i += kGroup16, p += kGroup16 * 4) {
    if (p == again) p = plan;
    const ptrdiff_t at = ptrdiff_t(i) * 2;
    __m256i ov = Load32(o + at), sv = Load32(s + at);
    Hold(ov, sv);
    const __m256i pairs = Load32(p), k = Load32(p + 32);
    __m256i out = _mm256_or_si256(_mm256_or_si256(R::Mix(ov, sv, pairs, k), G::Mix(ov, sv, pairs, k)),
                                  B::Mix(ov, sv, pairs, k));
    if constexpr (Equal) out = _mm256_blendv_epi8(out, ov, _mm256_cmpeq_epi16(ov, sv));
    Put(d + at, out, stream);
  }
  MixEnd<F565>(d, o, s, m, i, n, Equal, stream);
}

// ---- The weighed mixes at 32 bits with AVX-512 (in 256-bit registers) ----
// The multiply-add of the AVX2 rows, the bytes of each pixel taken in two sets, its bytes 0 and 2
// and its bytes 1 and 3: a permute of the two rows puts each byte of o beside its byte of s, one
// set a vector, so that both sets follow the pixels' order. A plan holds, for each group of eight
// pixels of a period, each set's pairs (255 - w, w) and roundings (the sets alike where all four
// bytes are channels: one pair vector and one rounding vector, 64 bytes a group; at P32 the top
// byte's set apart, 128 bytes), and one permute takes the results' high bytes back in place.

// The permutes' places: the low set (each pixel's bytes 0 and 2 of o, then of s) and the high set
// (bytes 1 and 3), which also takes the results' high bytes, of the low set then of the high one.
struct TSetPlaces {
  alignas(32) uint8_t low[32]{};
  alignas(32) uint8_t high[32]{};
};
constexpr TSetPlaces MakeSetPlaces() {
  TSetPlaces t;
  for (int32_t k = 0; k < 32; ++k) {
    t.low[k] = uint8_t(k % 2 == 0 ? k : 31 + k);
    t.high[k] = uint8_t(k % 2 == 0 ? k + 1 : 32 + k);
  }
  return t;
}
constexpr TSetPlaces kSetPlaces = MakeSetPlaces();

template <bool Clear>
constexpr ptrdiff_t kSetStride = Clear ? 128 : 64;

// Each 16-bit lane j of a set (pixel j / 2 of the group) as its pair and its rounding, the top
// byte of a computed P32 pixel (the high set's odd lanes) as (0, 0) and no rounding.
template <bool Clear>
void Weigh4Sets(uint8_t* plan, const uint8_t* m, int32_t n) {
  for (int32_t g = 0; g + kGroup <= n; g += kGroup) {
    uint8_t* at = plan + ptrdiff_t(g / kGroup) * kSetStride<Clear>;
    for (int32_t set = 0; set < (Clear ? 2 : 1); ++set, at += 64) {
      for (int32_t j = 0; j < 16; ++j) {
        const uint32_t w = m[g + j / 2];
        const bool copied = w == 0 || w == 255, cleared = Clear && set == 1 && j % 2 == 1 && !copied;
        const uint32_t round = cleared ? 0 : copied ? 32640 + 255 : 32640;
        at[2 * j] = cleared ? 0 : uint8_t(255 - w);
        at[2 * j + 1] = cleared ? 0 : uint8_t(w);
        at[32 + 2 * j] = uint8_t(round);
        at[32 + 2 * j + 1] = uint8_t(round >> 8);
      }
    }
  }
}

template <bool Clear, bool Equal>
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void MixRows4Sets(
    uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m, const uint8_t* plan, int32_t period, int32_t n,
    bool stream) {
  using F = std::conditional_t<Clear, F32, F32Bytes>;
  constexpr ptrdiff_t kStride = kSetStride<Clear>;
  const __m256i bias = _mm256_set1_epi8(char(0x80));
  const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSetPlaces.low));
  const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSetPlaces.high));
  const uint8_t* p = plan;
  const uint8_t* const again = plan + ptrdiff_t(period / kGroup) * kStride;
  int32_t i = 0;
  for (; i + kGroup <= n; i += kGroup, p += kStride) {
    if (p == again) p = plan;
    const ptrdiff_t at = ptrdiff_t(i) * 4;
    __m256i ov = Load32(o + at), sv = Load32(s + at);
    Hold(ov, sv);
    const __m256i os = _mm256_xor_si256(ov, bias), ss = _mm256_xor_si256(sv, bias);
    __m256i pairs = Load32(p), round = Load32(p + 32);
    Hold(pairs, round);
    const __m256i lo = _mm256_add_epi16(_mm256_maddubs_epi16(pairs, _mm256_permutex2var_epi8(os, low, ss)), round);
    const __m256i hi = _mm256_add_epi16(
        _mm256_maddubs_epi16(Clear ? Load32(p + 64) : pairs, _mm256_permutex2var_epi8(os, high, ss)),
        Clear ? Load32(p + 96) : round);
    __m256i out = _mm256_permutex2var_epi8(lo, high, hi);
    if constexpr (Equal) out = _mm256_mask_blend_epi32(_mm256_cmpeq_epi32_mask(ov, sv), out, ov);
    Put(d + at, out, stream);
  }
  MixEnd<F>(d, o, s, m, i, n, Equal, stream);
}

// ---- The weighed mix at 5-6-5 with AVX-512 (in 256-bit registers) ----
// The AVX2 row's multiply-adds and plan, with the channels' lanes made and the results put back in
// place by bitwise selects and byte blends instead of masks and ors.

// The ternary logic's table of c ? b : a, bit by bit.
constexpr int kSelect = 0xD8;

template <bool Equal>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void MixRows565Sel(uint8_t* d, const uint8_t* o,
                                                                        const uint8_t* s, const uint8_t* m,
                                                                        const uint8_t* plan, int32_t period,
                                                                        int32_t n, bool stream) {
  const __m256i high = _mm256_set1_epi16(int16_t(0xFF00)), six = _mm256_set1_epi16(0x3F3F);
  const __m256i five = _mm256_set1_epi16(0x1F1F), red = _mm256_set1_epi16(int16_t(0xF800));
  const __m256i blue = _mm256_set1_epi16(0x1F);
  const __mmask32 odd = 0xAAAAAAAAu;
  const uint8_t* p = plan;
  const uint8_t* const again = plan + ptrdiff_t(period) * 4;
  int32_t i = 0;
  for (; i + kGroup16 <= n; i += kGroup16, p += kGroup16 * 4) {
    if (p == again) p = plan;
    const ptrdiff_t at = ptrdiff_t(i) * 2;
    __m256i ov = Load32(o + at), sv = Load32(s + at);
    Hold(ov, sv);
    __m256i pairs = Load32(p), k = Load32(p + 32);
    Hold(pairs, k);
    // Each channel's old value in the low byte of its lane and its new one in the high byte: red's
    // shifted into place with nothing beside them, green's and blue's with their neighbours' bits,
    // then cleared.
    const __m256i r = _mm256_ternarylogic_epi32(_mm256_srli_epi16(ov, 11), _mm256_srli_epi16(sv, 3), high, kSelect);
    const __m256i g = _mm256_and_si256(
        _mm256_mask_blend_epi8(odd, _mm256_srli_epi16(ov, 5), _mm256_slli_epi16(sv, 3)), six);
    const __m256i b = _mm256_and_si256(_mm256_mask_blend_epi8(odd, ov, _mm256_slli_epi16(sv, 8)), five);
    const __m256i xr = _mm256_add_epi16(_mm256_maddubs_epi16(pairs, r), k);
    const __m256i xg = _mm256_add_epi16(_mm256_maddubs_epi16(pairs, g), k);
    const __m256i xb = _mm256_add_epi16(_mm256_maddubs_epi16(pairs, b), k);
    // Each result (the high byte of its sum) in place: red's over bits 11-15, below them green's
    // (bits 5-10, with bits of its sum's low byte under it), then blue's over bits 0-4.
    const __m256i rg = _mm256_ternarylogic_epi32(_mm256_srli_epi16(xg, 3), _mm256_slli_epi16(xr, 3), red, kSelect);
    __m256i out = _mm256_ternarylogic_epi32(rg, _mm256_srli_epi16(xb, 8), blue, kSelect);
    if constexpr (Equal) out = _mm256_mask_blend_epi16(_mm256_cmpeq_epi16_mask(ov, sv), out, ov);
    Put(d + at, out, stream);
  }
  MixEnd<F565>(d, o, s, m, i, n, Equal, stream);
}

// A mix's entry: its rows with skip_equal or without, streamed where asked and the row allows.
using TMixRowsFn = void (*)(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m, const uint8_t* plan,
                            int32_t period, int32_t n, bool stream);
template <TMixRowsFn Equal, TMixRowsFn Unequal>
void MixEntry(uint8_t* d, const uint8_t* o, const uint8_t* s, const uint8_t* m, const uint8_t* plan, int32_t period,
              int32_t n, uint8_t skip_equal, uint8_t stream) {
  (skip_equal ? Equal : Unequal)(d, o, s, m, plan, period, n, stream && Streamable(d));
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
    r.weigh[size_t(TFormat::P32)] = Weigh4Avx2<true>;
    r.weigh[size_t(TFormat::P32Bytes)] = Weigh4Avx2<false>;
    r.mix[size_t(TFormat::P32)] = MixEntry<MixRows4<F32, true>, MixRows4<F32, false>>;
    r.mix[size_t(TFormat::P32Bytes)] = MixEntry<MixRows4<F32Bytes, true>, MixRows4<F32Bytes, false>>;
    r.weigh[size_t(TFormat::P565)] = Weigh565Avx2;
    r.mix[size_t(TFormat::P565)] = MixEntry<MixRows565<true>, MixRows565<false>>;
    r.group = kGroup16;
  }
  if (level == TSimdLevel::Avx512) {
    r = MaskRows(TSimdLevel::Avx2);
    r.weigh[size_t(TFormat::P32)] = Weigh4Sets<true>;
    r.weigh[size_t(TFormat::P32Bytes)] = Weigh4Sets<false>;
    r.mix[size_t(TFormat::P32)] = MixEntry<MixRows4Sets<true, true>, MixRows4Sets<true, false>>;
    r.mix[size_t(TFormat::P32Bytes)] = MixEntry<MixRows4Sets<false, true>, MixRows4Sets<false, false>>;
    r.mix[size_t(TFormat::P565)] = MixEntry<MixRows565Sel<true>, MixRows565Sel<false>>;
  }
#endif
  return r;
}

}  // namespace kova::pixels
