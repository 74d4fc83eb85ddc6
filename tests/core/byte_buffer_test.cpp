#include "core/byte_buffer.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace kova {
namespace {

// Large blocks start on a cache line whatever the allocator hands out (each size is taken a few
// times, so that blocks land at different offsets), frame-sized ones of zero on a large page; all are
// usable to their end and freed whole (the sanitizers see a wrong start or a short block).
TEST(ByteBuffer, LargeBlocksStartOnACacheLineAndAreWhole) {
  for (const size_t n : {size_t(0), size_t(1), size_t(100), kAlignFrom - 1, kAlignFrom, size_t(5000), size_t(1) << 20,
                         (size_t(1) << 20) + 16, plat::kPageBlockFrom - 1, plat::kPageBlockFrom,
                         size_t(1280 * 720 * 4)}) {
    for (int round = 0; round < 3; ++round) {
      TByteBuffer zero = AllocateZeroed(n);
      TByteBuffer any = AllocateBytes(n);
      ASSERT_TRUE(zero && any);
      if (n >= kAlignFrom) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(zero.get()) % kBufferAlign, 0u) << n;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(any.get()) % kBufferAlign, 0u) << n;
      }
      if (n >= plat::kPageBlockFrom) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(zero.get()) % plat::kLargePage, 0u) << n;
      }
      size_t nonzero = 0;
      for (size_t i = 0; i < n; ++i) nonzero += zero[i] != 0;
      EXPECT_EQ(nonzero, 0u) << n;
      if (n > 0) {
        std::memset(any.get(), 0x5A, n);
        std::memcpy(zero.get(), any.get(), n);
        EXPECT_EQ(zero[n - 1], 0x5A);
      }
      TByteBuffer moved = std::move(zero);  // the start travels with the buffer
      moved.reset();
    }
  }
}

// A block of zero no machine has raises std::bad_alloc, as the C allocator's refusal does.
TEST(ByteBuffer, ABlockOfZeroBeyondMemoryRaisesBadAlloc) {
  EXPECT_THROW(AllocateZeroed(size_t(1) << 50), std::bad_alloc);
}

}  // namespace
}  // namespace kova
