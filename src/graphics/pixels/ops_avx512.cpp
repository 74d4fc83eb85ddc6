// The AVX-512 rows (byte permutes of two registers, byte population counts, sixteen-pixel
// gathers, and the 16-bit rows in 256-bit vectors with selects of bits and permutes of bytes of
// two registers): compiled for them and used only when the processor has them and the system keeps
// their registers; the spot's, the ripple's and the mask rows of this level (spot_rows.cpp,
// ripple_rows.cpp, mask_rows.cpp). Every other entry is the AVX2 table's.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "graphics/pixels/formats.h"
#include "graphics/pixels/ops.h"
#include "graphics/pixels/ops_reference.h"

namespace kova::pixels {
namespace avx512 {

// The heat row's constant permutes, made once.
struct THeatPlaces {
  alignas(64) uint8_t upto[64]{};
  alignas(64) uint8_t order[64]{};
};
constexpr THeatPlaces MakeHeatPlaces() {
  THeatPlaces t;
  for (int32_t k = 0; k < 64; ++k) {
    // Bits 0 .. l of a step mask for the place l = k & 7 (the permute reads six bits of the low byte).
    t.upto[k] = uint8_t((2u << (k & 7)) - 1);
    // Cell k's 16-bit sum: in the low half of its 128-bit lane for the first eight cells of the lane
    // (the unpacks work within lanes), else in the high half; the permute reads its low byte.
    const int32_t lane = k / 16, j = k % 16;
    t.order[k] = uint8_t(j < 8 ? 16 * lane + 2 * j : 64 + 16 * lane + 2 * (j - 8));
  }
  return t;
}
constexpr THeatPlaces kHeatPlaces = MakeHeatPlaces();

// The heat row sixty-four cells at a time, for a grouped table. The sums of pairs of cells as
// 16-bit lanes; one permute takes each sum's group s >> 3 into its cell's byte, another its low
// byte; the group's base and steps are looked up from two registers each (128 entries), the steps
// at or before the place s & 7 are kept and counted. Then the noise and the floor. The row's last
// cells go through masked loads and a masked store. Other tables take the AVX2 row.
void HeatRow(uint8_t* row, const uint8_t* below, const uint8_t* below2, const uint8_t* noise, int32_t n,
             const THeatTable& table, uint8_t floor) {
  if (!table.grouped) {
    Avx2PixelOps().heat_row(row, below, below2, noise, n, table, floor);
    return;
  }
  static_assert(kHeatGroups == 128, "the groups fill two registers");
  const __m512i base_lo = _mm512_loadu_si512(table.base), base_hi = _mm512_loadu_si512(table.base + 64);
  const __m512i steps_lo = _mm512_loadu_si512(table.steps), steps_hi = _mm512_loadu_si512(table.steps + 64);
  const __m512i ones = _mm512_set1_epi8(1), floors = _mm512_set1_epi8(char(floor));
  const __m512i places = _mm512_load_si512(kHeatPlaces.upto), bytes = _mm512_load_si512(kHeatPlaces.order);
  auto cells = [&](__m512i a, __m512i b, __m512i c, __m512i e, __m512i noise_v) {
    const __m512i lo = _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b), ones),
                                        _mm512_maddubs_epi16(_mm512_unpacklo_epi8(c, e), ones));
    const __m512i hi = _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b), ones),
                                        _mm512_maddubs_epi16(_mm512_unpackhi_epi8(c, e), ones));
    const __m512i group =
        _mm512_permutex2var_epi8(_mm512_srli_epi16(lo, 3), bytes, _mm512_srli_epi16(hi, 3));
    const __m512i low = _mm512_permutex2var_epi8(lo, bytes, hi);
    const __m512i base = _mm512_permutex2var_epi8(base_lo, group, base_hi);
    const __m512i steps = _mm512_permutex2var_epi8(steps_lo, group, steps_hi);
    const __m512i passed = _mm512_and_si512(steps, _mm512_permutexvar_epi8(low, places));
    const __m512i heat = _mm512_add_epi8(base, _mm512_popcnt_epi8(passed));
    return _mm512_max_epu8(_mm512_subs_epu8(heat, noise_v), floors);
  };
  int32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    _mm512_storeu_si512(row + i, cells(_mm512_loadu_si512(row + i), _mm512_loadu_si512(below + i - 1),
                                       _mm512_loadu_si512(below + i + 1), _mm512_loadu_si512(below2 + i),
                                       _mm512_loadu_si512(noise + i)));
  }
  if (i < n) {
    const __mmask64 k = (uint64_t(1) << (n - i)) - 1;
    const __m512i v = cells(_mm512_maskz_loadu_epi8(k, row + i), _mm512_maskz_loadu_epi8(k, below + i - 1),
                            _mm512_maskz_loadu_epi8(k, below + i + 1), _mm512_maskz_loadu_epi8(k, below2 + i),
                            _mm512_maskz_loadu_epi8(k, noise + i));
    _mm512_mask_storeu_epi8(row + i, k, v);
  }
}

// A stretched row's 32-bit source pixels, sixteen a turn: where the sixteen columns lie within
// sixteen pixels of the lesser of the first and last (a magnified row, one reduced by less than
// 16/15, either way round) one load from there and a permute put them in place, else a gather of
// the sixteen. The load reads no column past the row's first or last, whichever is greater.
void Gather4(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t n) {
  const int32_t top = n > 0 ? std::max(cols[0], cols[n - 1]) : 0;
  const __m512i fifteen = _mm512_set1_epi32(15);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i c = _mm512_loadu_si512(cols + i);
    const int32_t lo = std::min(cols[i], cols[i + 15]);
    const __m512i at = _mm512_sub_epi32(c, _mm512_set1_epi32(lo));
    __m512i v;
    if (_mm512_cmpgt_epu32_mask(at, fifteen) == 0 && lo + 15 <= top) {
      v = _mm512_permutexvar_epi32(at, _mm512_loadu_si512(row + ptrdiff_t(lo) * 4));
    } else {
      v = _mm512_i32gather_epi32(c, row, 4);
    }
    _mm512_storeu_si512(out + ptrdiff_t(i) * 4, v);
  }
  for (; i < n; ++i) std::memcpy(out + ptrdiff_t(i) * 4, row + ptrdiff_t(cols[i]) * 4, 4);
}

#include "graphics/pixels/ops_vector256.inl"

// The 16-bit rows' vectors: AVX2's operations on 256-bit registers (sixteen pixels), with the
// 256-bit forms of the three-input logic, of the word permute and of the two-register byte permute.
struct V : TVector256 {
  static T rev16(T v) {
    return _mm256_permutexvar_epi16(_mm256_setr_epi16(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
  }
  static constexpr bool kBitSelect = true;
  // m ? a : b bit by bit (0xE4: the third operand picks the first or the second), written over a.
  static T bitselect(T m, T a, T b) { return _mm256_ternarylogic_epi32(a, b, m, 0xE4); }
  // Bits k .. k + 7 of each lane of a (the lane's bits, then the next lane's), beside those of b.
  template <int K>
  static T field_bytes(T a, T b) {
    const T at = _mm256_set1_epi64x(int64_t(0x0101010101010101u * uint64_t(K) + 0x3030202010100000u));
    return _mm256_mask_multishift_epi64_epi8(_mm256_multishift_epi64_epi8(at, a), 0xAAAAAAAAu, at, b);
  }
  static T low_bytes(T a, T b) {
    const T pick = _mm256_setr_epi8(0, 32, 2, 34, 4, 36, 6, 38, 8, 40, 10, 42, 12, 44, 14, 46,
                                    16, 48, 18, 50, 20, 52, 22, 54, 24, 56, 26, 58, 28, 60, 30, 62);
    return _mm256_permutex2var_epi8(a, pick, b);
  }
};

template <class Fn>
inline void WithSwitch(bool on, Fn&& f) {
  if (on) f(std::true_type{});
  else f(std::false_type{});
}

#include "graphics/pixels/ops_simd16.inl"

}  // namespace avx512

const TPixelOps& Avx512PixelOps() {
  static const TPixelOps table = [] {
    TPixelOps t = Avx2PixelOps();
    avx512::p16::SetFormats(t);
    t.rings = RingRows(TSimdLevel::Avx512);
    t.masks = MaskRows(TSimdLevel::Avx512);
    t.heat_row = avx512::HeatRow;
    t.gathers[4] = avx512::Gather4;
    return t;
  }();
  return table;
}

}  // namespace kova::pixels
