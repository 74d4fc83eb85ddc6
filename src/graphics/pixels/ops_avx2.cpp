// The 32-bit row routines with AVX2 (eight pixels per vector), and the 16-bit ones (sixteen);
// compiled with -mavx2 and used only when the processor has AVX2.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "graphics/pixels/formats.h"
#include "graphics/pixels/ops.h"
#include "graphics/pixels/ops_reference.h"

namespace kova::pixels {
namespace avx2 {

#include "graphics/pixels/ops_vector256.inl"

using V = TVector256;

#include "graphics/pixels/ops_simd32.inl"
#include "graphics/pixels/ops_simd16.inl"

// 128 byte entries held in registers, eight of sixteen: the low four bits of an index pick within
// each sixteen (a shuffle), the next three among the eight (blends on the index's bits 4, 5, 6,
// each moved to the top of its byte).
class TRegisterTable {
 public:
  explicit TRegisterTable(const uint8_t* v) {
    for (int k = 0; k < 8; ++k)
      t_[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 16 * k)));
  }
  // Entries g (bytes of 0..127) of this table and of `other`, which shares the indexes.
  void Of(__m256i g, const TRegisterTable& other, __m256i& mine, __m256i& theirs) const {
    const __m256i bit4 = _mm256_slli_epi16(g, 3), bit5 = _mm256_slli_epi16(g, 2), bit6 = _mm256_slli_epi16(g, 1);
    mine = Pick(g, bit4, bit5, bit6);
    theirs = other.Pick(g, bit4, bit5, bit6);
  }

 private:
  __m256i Pick(__m256i g, __m256i bit4, __m256i bit5, __m256i bit6) const {
    auto pair = [&](int k) {
      return _mm256_blendv_epi8(_mm256_shuffle_epi8(t_[k], g), _mm256_shuffle_epi8(t_[k + 1], g), bit4);
    };
    const __m256i low = _mm256_blendv_epi8(pair(0), pair(2), bit5), high = _mm256_blendv_epi8(pair(4), pair(6), bit5);
    return _mm256_blendv_epi8(low, high, bit6);
  }

  __m256i t_[8];
};

// The heat row thirty-two cells at a time. A grouped table: the sums as 16-bit lanes, each sum's
// group s >> 3 and place s & 7 as bytes, the group's base and steps from registers, the value the
// base and the number of steps at or before the place. Otherwise the sums in groups of eight as
// 32-bit lanes and the table gathered (a four-byte read at each sum, its lowest byte kept). Then
// the noise and the floor.
void HeatRow(uint8_t* row, const uint8_t* below, const uint8_t* below2, const uint8_t* noise, int32_t n,
             const THeatTable& table, uint8_t floor) {
  const uint8_t* heat = table.heat;
  const __m256i floors = _mm256_set1_epi8(char(floor));
  auto load = [](const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
  auto store = [&](int32_t i, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), v); };
  auto finish = [&](int32_t i, __m256i v) { return _mm256_max_epu8(_mm256_subs_epu8(v, load(noise + i)), floors); };
  // Cells i .. i + 31 from `cells`; a row's last 32 cells are worked out before any is written (the
  // cells' old values), the rest 32 a turn, and those last ones stored at the end.
  auto vectors = [&](auto cells) {
    const __m256i last = cells(n - 32);
    for (int32_t i = 0; i + 32 <= n; i += 32) store(i, cells(i));
    store(n - 32, last);
  };
  if (n >= 32 && table.grouped) {
    static_assert(kHeatGroups == 128, "the groups fill eight shuffles");
    const TRegisterTable bases(table.base), steps(table.steps);
    const __m256i ones = _mm256_set1_epi8(1), seven = _mm256_set1_epi16(7), nibble = _mm256_set1_epi8(0x0F);
    // Bits 0 .. l, for l = 0 .. 7; and the number of bits of a nibble.
    const __m256i upto = _mm256_setr_epi8(1, 3, 7, 15, 31, 63, 127, -1, 0, 0, 0, 0, 0, 0, 0, 0,
                                          1, 3, 7, 15, 31, 63, 127, -1, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i bits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                          0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    vectors([&](int32_t i) {
      const __m256i a = load(row + i), b = load(below + i - 1), c = load(below + i + 1), e = load(below2 + i);
      // Pairs of cells side by side summed as 16-bit lanes; unpacking and packing within the lanes
      // keeps the cells' order.
      const __m256i lo = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), ones),
                                          _mm256_maddubs_epi16(_mm256_unpacklo_epi8(c, e), ones));
      const __m256i hi = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), ones),
                                          _mm256_maddubs_epi16(_mm256_unpackhi_epi8(c, e), ones));
      const __m256i group = _mm256_packus_epi16(_mm256_srli_epi16(lo, 3), _mm256_srli_epi16(hi, 3));
      const __m256i place = _mm256_packus_epi16(_mm256_and_si256(lo, seven), _mm256_and_si256(hi, seven));
      __m256i base, step;
      bases.Of(group, steps, base, step);
      const __m256i passed = _mm256_and_si256(step, _mm256_shuffle_epi8(upto, place));
      const __m256i count =
          _mm256_add_epi8(_mm256_shuffle_epi8(bits, _mm256_and_si256(passed, nibble)),
                          _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi16(passed, 4), nibble)));
      return finish(i, _mm256_add_epi8(base, count));
    });
    return;
  }
  if (n >= 32) {
    const __m256i low_byte = _mm256_set1_epi32(0xFF);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    auto eight = [](const uint8_t* p) { return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); };
    auto looked = [&](int32_t at) {
      const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(eight(row + at), eight(below + at - 1)),
                                           _mm256_add_epi32(eight(below + at + 1), eight(below2 + at)));
      return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(heat), sum, 1), low_byte);
    };
    vectors([&](int32_t i) {
      const __m256i g0 = looked(i), g1 = looked(i + 8), g2 = looked(i + 16), g3 = looked(i + 24);
      // The packs interleave the lanes' halves; the permute puts the groups back in order.
      const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(g0, g1), _mm256_packus_epi32(g2, g3));
      return finish(i, _mm256_permutevar8x32_epi32(bytes, order));
    });
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = int32_t(heat[row[i] + below[i - 1] + below[i + 1] + below2[i]]) - noise[i];
    row[i] = uint8_t(v > floor ? v : floor);
  }
}

namespace {

// Across the eight lanes: the least (Max false) or greatest value, in every lane.
template <bool Max>
inline __m256i Across(__m256i v) {
  const auto f = [](__m256i a, __m256i b) { return Max ? _mm256_max_epi32(a, b) : _mm256_min_epi32(a, b); };
  v = f(v, _mm256_permute2x128_si256(v, v, 1));
  v = f(v, _mm256_shuffle_epi32(v, 0x4E));
  return f(v, _mm256_shuffle_epi32(v, 0xB1));
}

// A stretched row's 32-bit source pixels, eight a turn: where the eight columns lie within eight
// pixels of each other (a magnified row, or one reduced by less than 8/7) one load from the least
// and a permute put them in place; elsewhere a pixel at a time. The load reads no column past the
// row's first or last, whichever is greater (a stretch's columns run one way; a column of the row
// either way).
void Gather4(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t n) {
  const int32_t top = n > 0 ? std::max(cols[0], cols[n - 1]) : 0;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i));
    const int32_t lo = _mm256_cvtsi256_si32(Across<false>(c)), hi = _mm256_cvtsi256_si32(Across<true>(c));
    if (hi - lo < 8 && lo + 7 <= top) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + ptrdiff_t(lo) * 4));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + ptrdiff_t(i) * 4),
                          _mm256_permutevar8x32_epi32(v, _mm256_sub_epi32(c, _mm256_set1_epi32(lo))));
    } else {
      for (int32_t k = i; k < i + 8; ++k) std::memcpy(out + ptrdiff_t(k) * 4, row + ptrdiff_t(cols[k]) * 4, 4);
    }
  }
  for (; i < n; ++i) std::memcpy(out + ptrdiff_t(i) * 4, row + ptrdiff_t(cols[i]) * 4, 4);
}

// The same for 16-bit pixels: where the eight columns lie within the sixteen pixels from the first
// (a stretch that is not mirrored and not reduced by half or more), one load of sixteen from the
// first; each pixel is taken from its 32-bit word by a permute and a shift, and the eight are packed
// to 16 bits.
void Gather2(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t n) {
  const int32_t top = n > 0 ? std::max(cols[0], cols[n - 1]) : 0;
  const __m256i low16 = _mm256_set1_epi32(0xFFFF), one = _mm256_set1_epi32(1), fifteen = _mm256_set1_epi32(15);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i));
    const int32_t lo = cols[i];
    const __m256i at = _mm256_sub_epi32(c, _mm256_set1_epi32(lo));
    // 0 <= at <= 15 in every lane (a negative one is a large unsigned value).
    const bool window = _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(at, fifteen), fifteen)) == -1;
    if (window && lo + 15 <= top) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + ptrdiff_t(lo) * 2));
      const __m256i words = _mm256_permutevar8x32_epi32(v, _mm256_srli_epi32(at, 1));
      const __m256i px = _mm256_and_si256(_mm256_srlv_epi32(words, _mm256_slli_epi32(_mm256_and_si256(at, one), 4)), low16);
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(px, px), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ptrdiff_t(i) * 2), _mm256_castsi256_si128(packed));
    } else {
      for (int32_t k = i; k < i + 8; ++k) std::memcpy(out + ptrdiff_t(k) * 2, row + ptrdiff_t(cols[k]) * 2, 2);
    }
  }
  for (; i < n; ++i) std::memcpy(out + ptrdiff_t(i) * 2, row + ptrdiff_t(cols[i]) * 2, 2);
}

}  // namespace

// Thirty-two bytes a store past the caches (twice the SSE2 row's width, which this processor family
// streams at about half the speed), from the first 32-byte boundary of the destination; the bytes
// before it and the last few copied plainly.
void Stream(uint8_t* d, const uint8_t* s, size_t n) {
  const size_t head = std::min(n, size_t(-reinterpret_cast<uintptr_t>(d) & 31));
  std::memcpy(d, s, head);
  size_t i = head;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i), a);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i + 32), b);
  }
  for (; i + 32 <= n; i += 32)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
  std::memcpy(d + i, s + i, n - i);
  _mm_sfence();
}

}  // namespace avx2

const TPixelOps& Avx2PixelOps() {
  static const TPixelOps table = [] {
    TPixelOps t = avx2::MakeTable();
    avx2::p16::SetFormats(t);
    t.heat_row = avx2::HeatRow;
    t.stream = avx2::Stream;
    t.gathers[2] = avx2::Gather2;
    t.gathers[4] = avx2::Gather4;
    t.rings = RingRows(TSimdLevel::Avx2);
    t.glyphs = GlyphRows(TSimdLevel::Avx2);
    t.masks = MaskRows(TSimdLevel::Avx2);
    t.zooms = ZoomRows(TSimdLevel::Avx2);
    return t;
  }();
  return table;
}

}  // namespace kova::pixels
