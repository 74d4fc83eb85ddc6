// The 32-bit row routines with SSE2 (four pixels per vector), and the 16-bit ones (eight).
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "graphics/pixels/formats.h"
#include "graphics/pixels/ops.h"
#include "graphics/pixels/ops_reference.h"

namespace kova::pixels {
namespace sse2 {

// The SSE2 forms of the vector operations the included row templates use. Each vector is 128 bits:
// four 32-bit pixels, or eight 16-bit ones.
struct V {
  using T = __m128i;
  static constexpr int32_t N = 4;
  static T load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint32_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static T set1(uint32_t v) { return _mm_set1_epi32(int32_t(v)); }
  static T set1_16(uint16_t v) { return _mm_set1_epi16(int16_t(v)); }
  static T zero() { return _mm_setzero_si128(); }
  // Shuffle 0x1B reverses the four pixel lanes for mirrored rows.
  static T rev(T v) { return _mm_shuffle_epi32(v, 0x1B); }
  // Four mask bytes, each spread over its pixel's four bytes. For example bytes 10, 20, 30, 40
  // give a first lane of 0x0A0A0A0A.
  static T weights(const uint8_t* m) {
    int32_t bytes;
    std::memcpy(&bytes, m, 4);
    T v = _mm_cvtsi32_si128(bytes);
    v = _mm_unpacklo_epi8(v, v);
    return _mm_unpacklo_epi16(v, v);
  }
  // Bytes widened to 16-bit lanes, so that channel products have room.
  static T lo8(T v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
  static T hi8(T v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
  // Packs back to bytes, holding each lane within 0..255.
  static T pack16(T lo, T hi) { return _mm_packus_epi16(lo, hi); }
  static T mul16(T a, T b) { return _mm_mullo_epi16(a, b); }
  static T add16(T a, T b) { return _mm_add_epi16(a, b); }
  static T sub16(T a, T b) { return _mm_sub_epi16(a, b); }
  static T srl8(T a) { return _mm_srli_epi16(a, 8); }
  static T sll8(T a) { return _mm_slli_epi16(a, 8); }
  static T cmpeq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
  static T and_(T a, T b) { return _mm_and_si128(a, b); }
  static T or_(T a, T b) { return _mm_or_si128(a, b); }
  static T adds8(T a, T b) { return _mm_adds_epu8(a, b); }
  static T subs8(T a, T b) { return _mm_subs_epu8(a, b); }
  // Each byte of the compare result counts, so a vector passes only when every lane compared
  // equal.
  static bool all_ones(T m) { return _mm_movemask_epi8(m) == 0xFFFF; }
  static bool all_zero(T m) { return _mm_movemask_epi8(m) == 0; }
  // A bitwise choice: the mask's lanes must be all ones or all zeros, as cmpeq32 gives them.
  static T select(T mask, T a, T b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
  // The 16-bit rows'.
  static T loadp(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void storep(void* p, T v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  // The four 16-bit lanes of each half are reversed by the 0x1B shuffles, then the halves are
  // swapped by 0x4E, which reverses all eight pixels.
  static T rev16(T v) { return _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E); }
  // Eight mask bytes are read, one widened into each 16-bit pixel's lane.
  static T weights16(const uint8_t* m) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)), _mm_setzero_si128());
  }
  static T cmpeq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
  template <int K>
  static T srl16(T a) {
    return _mm_srli_epi16(a, K);
  }
  template <int K>
  static T sll16(T a) {
    return _mm_slli_epi16(a, K);
  }
  static T mulhi16(T a, T b) { return _mm_mulhi_epu16(a, b); }
  static T adds16(T a, T b) { return _mm_adds_epu16(a, b); }
  static T subs16(T a, T b) { return _mm_subs_epu16(a, b); }
  static constexpr bool kPairProducts = false;  // the pair products are not in SSE2
  static constexpr bool kBitSelect = false;  // no select of bits in one operation
};

#include "graphics/pixels/ops_simd32.inl"
#include "graphics/pixels/ops_simd16.inl"

// The heat row sixteen cells at a time: the sums and the noise and floor as vectors, the table
// looked up one sum at a time in between.
void HeatRow(uint8_t* row, const uint8_t* below, const uint8_t* below2, const uint8_t* noise, int32_t n,
             const THeatTable& table, uint8_t floor) {
  const uint8_t* heat = table.heat;
  const __m128i zero = _mm_setzero_si128(), floors = _mm_set1_epi8(char(floor));
  // Sixteen bytes become two vectors of eight 16-bit lanes. The sums reach at most 1020, so they
  // cannot carry out of a lane.
  auto wide = [&](const uint8_t* p, __m128i& lo, __m128i& hi) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    lo = _mm_unpacklo_epi8(v, zero);
    hi = _mm_unpackhi_epi8(v, zero);
  };
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i lo, hi, l, h;
    wide(row + i, lo, hi);
    // This unaligned load starts one cell before i, so at i = 0 it reads below[-1], as the plain
    // row does.
    wide(below + i - 1, l, h);
    lo = _mm_add_epi16(lo, l);
    hi = _mm_add_epi16(hi, h);
    wide(below + i + 1, l, h);
    lo = _mm_add_epi16(lo, l);
    hi = _mm_add_epi16(hi, h);
    wide(below2 + i, l, h);
    // SSE2 has no gather, so the sums pass through memory for the 16 table lookups.
    alignas(16) uint16_t sums[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_add_epi16(lo, l));
    _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8), _mm_add_epi16(hi, h));
    alignas(16) uint8_t looked[16];
    for (int32_t k = 0; k < 16; ++k) looked[k] = heat[sums[k]];
    // The byte subtraction stops at 0 instead of going negative, and the max with floor then gives
    // the plain row's result. For example 10 - 15 becomes 0, then floor.
    const __m128i v = _mm_subs_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(looked)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_max_epu8(v, floors));
  }
  // The last cells, fewer than 16, are done one at a time.
  for (; i < n; ++i) {
    const int32_t v = int32_t(heat[row[i] + below[i - 1] + below[i + 1] + below2[i]]) - noise[i];
    row[i] = uint8_t(v > floor ? v : floor);
  }
}

// Sixteen bytes a store past the caches, from the first 16-byte boundary of the destination; the
// bytes before it and the last few copied plainly.
void Stream(uint8_t* d, const uint8_t* s, size_t n) {
  // The bytes up to the destination's next 16-byte boundary, capped at n: an address ending in 9
  // gives 7. The streaming stores need that alignment.
  const size_t head = std::min(n, size_t(-reinterpret_cast<uintptr_t>(d) & 15));
  std::memcpy(d, s, head);
  size_t i = head;
  // Four streaming stores of 16 bytes each per pass; the single 16-byte loop and memcpy then
  // finish the remainder.
  for (; i + 64 <= n; i += 64) {
    const auto* from = reinterpret_cast<const __m128i*>(s + i);
    auto* to = reinterpret_cast<__m128i*>(d + i);
    const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1), c = _mm_loadu_si128(from + 2),
                  e = _mm_loadu_si128(from + 3);
    _mm_stream_si128(to, a);
    _mm_stream_si128(to + 1, b);
    _mm_stream_si128(to + 2, c);
    _mm_stream_si128(to + 3, e);
  }
  for (; i + 16 <= n; i += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  std::memcpy(d + i, s + i, n - i);
  // Streaming stores are weakly ordered; the fence makes them visible before any later store.
  _mm_sfence();
}

}  // namespace sse2

const TPixelOps& Sse2PixelOps() {
  // The table is built once: MakeTable's entries first, then p16::SetFormats sets the 16-bit
  // formats, then this file's heat and stream rows and the SSE2 ring, glyph, mask and zoom rows.
  static const TPixelOps table = [] {
    TPixelOps t = sse2::MakeTable();
    sse2::p16::SetFormats(t);
    t.heat_row = sse2::HeatRow;
    t.stream = sse2::Stream;
    t.rings = RingRows(TSimdLevel::Sse2);
    t.glyphs = GlyphRows(TSimdLevel::Sse2);
    t.masks = MaskRows(TSimdLevel::Sse2);
    t.zooms = ZoomRows(TSimdLevel::Sse2);
    return t;
  }();
  return table;
}

}  // namespace kova::pixels
