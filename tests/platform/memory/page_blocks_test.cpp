#include "platform/memory/page_blocks.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace kova::plat {
namespace {

constexpr size_t kMB = size_t(1) << 20;

// Whole large pages where they add at most a quarter of the size asked, else whole small pages.
TEST(PageBlocks, LengthsAreWholeLargePagesWhereTheyAddAtMostAQuarter) {
  struct TCase {
    size_t n, length;
  };
  const TCase cases[] = {
      {kPageBlockFrom, 2 * kMB},                // the smallest block that takes a large page
      {kPageBlockFrom - 1, kPageBlockFrom - 1 + 4096 - (kPageBlockFrom - 1) % 4096},
      {2 * kMB, 2 * kMB},
      {2 * kMB + 1, 2 * kMB + 4096},           // a second large page would nearly double it
      {1280 * 720 * 4, 4 * kMB},               // a 1280 x 720 frame: 3.5 MB in two
      {1024 * 768 * 4, 3 * kMB},               // 3 MB: a fourth would add a third
      {1920 * 1080 * 4, 8 * kMB},
  };
  for (const TCase& c : cases) EXPECT_EQ(PageBlockLength(c.n), c.length) << c.n;
}

// A block starts on a large page, reads as zero and holds what is written to its last byte; the
// sanitizer keeps the bytes past the size asked off limits.
TEST(PageBlocks, StartOnALargePageReadAsZeroAndHoldTheirBytes) {
  for (const size_t n : {kPageBlockFrom, size_t(1280 * 720 * 4), 2 * kMB + 1, size_t(5000)}) {
    auto* p = static_cast<uint8_t*>(MapPageBlock(n));
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kLargePage, 0u) << n;
    size_t nonzero = 0;
    for (size_t i = 0; i < n; i += 512) nonzero += p[i] != 0;
    EXPECT_EQ(nonzero + p[n - 1], 0u) << n;
    for (size_t i = 0; i < n; i += 4096) p[i] = uint8_t(i >> 12);
    p[n - 1] = 0xA5;
    size_t wrong = 0;
    for (size_t i = 0; i < n - 1; i += 4096) wrong += p[i] != uint8_t(i >> 12);
    EXPECT_EQ(wrong, 0u) << n;
    EXPECT_EQ(p[n - 1], 0xA5) << n;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_FALSE(__asan_address_is_poisoned(p + n - 1)) << n;
    if (PageBlockLength(n) > n) {
      EXPECT_TRUE(__asan_address_is_poisoned(p + n)) << n;
    }
#endif
    UnmapPageBlock(p, n);
  }
}

// What the system cannot give is null, not a failure later on.
TEST(PageBlocks, WhatCannotBeMappedIsNull) {
  EXPECT_EQ(MapPageBlock(0), nullptr);
  EXPECT_EQ(MapPageBlock(SIZE_MAX / 2), nullptr);
  EXPECT_EQ(MapPageBlock(size_t(1) << 50), nullptr);  // a petabyte, far beyond any machine's memory
  UnmapPageBlock(nullptr, kPageBlockFrom);
}

}  // namespace
}  // namespace kova::plat
