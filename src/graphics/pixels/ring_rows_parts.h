// What the ring rows' two files share: each fills its part of the table of a level, and the copy
// rows both use. Included only by ring_rows.cpp, spot_rows.cpp and ripple_rows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "graphics/pixels/ring_rows.h"

namespace kova::pixels {

// The spot's entries (spot, spot_row) and the ripple's (ripple_sources, gather, ripple_rows) of
// the level.
void SetSpotRows(TRingRows& r, TSimdLevel level);
void SetRippleRows(TRingRows& r, TSimdLevel level);

#if defined(__SSE2__)
namespace ring_copies {

// n bytes (a whole number of pixels), a vector at a time; the last vector overlaps the one before.
inline void CopyBytesSse2(uint8_t* d, const uint8_t* s, size_t n) {
  if (n < 16) {
    for (size_t i = 0; i < n; i += 2) std::memcpy(d + i, s + i, 2);
    return;
  }
  for (size_t i = 0; i + 16 < n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16)));
}

// The stores between the first vector and the last start on 32-byte boundaries of d, so that none
// spans two cache lines (a store that does costs about half again as much).
__attribute__((target("avx2"))) inline void CopyBytesAvx2(uint8_t* d, const uint8_t* s, size_t n) {
  if (n < 32) return CopyBytesSse2(d, s, n);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
  for (size_t i = 32 - reinterpret_cast<uintptr_t>(d) % 32; i + 32 < n; i += 32) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 32),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + n - 32)));
}

}  // namespace ring_copies
#endif

}  // namespace kova::pixels
