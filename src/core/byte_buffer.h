// Byte buffers from the C allocator. AllocateZeroed gives bytes that read as zero without writing
// them: a large block comes as fresh pages from the system, zero already and only touched once
// used, so a big surface that is never drawn into costs no memory traffic.
//
// A block of kAlignFrom bytes or more starts on a 64-byte boundary (a cache line, and the widest
// vector), so that rows whose length is a multiple of 64 keep the pixel loops' loads and stores
// inside single lines: the allocator's own large blocks start 16 bytes past one.
//
// A block of zero of plat::kPageBlockFrom bytes or more (a frame-sized surface) comes straight from
// the system's fresh pages, on large pages where it has them (platform/memory/page_blocks.h). A
// block of any contents stays with the C allocator, which reuses freed memory without clearing it:
// a picture decoded into a new block each time would otherwise have the system clear its pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/memory/page_blocks.h"

namespace kova {

// Frees a block: a page block of `mapped` bytes asked, else the C allocator's from its start, `lead`
// bytes before the buffer's first byte.
struct TFreeBytes {
  size_t mapped = 0;
  uint8_t lead = 0;
  void operator()(uint8_t* p) const noexcept {
    if (mapped > 0) {
      plat::UnmapPageBlock(p, mapped);
    } else {
      std::free(p - lead);
    }
  }
};
using TByteBuffer = std::unique_ptr<uint8_t[], TFreeBytes>;

constexpr size_t kBufferAlign = 64;
constexpr size_t kAlignFrom = 4096;

namespace byte_buffer_detail {

// The block p of the allocator (null: out of memory) as a buffer starting on kBufferAlign when
// `aligned` (the block was taken kBufferAlign - 1 bytes longer for it).
inline TByteBuffer Own(void* p, bool aligned) {
  if (!p) throw std::bad_alloc();
  auto* bytes = static_cast<uint8_t*>(p);
  const uint8_t lead =
      aligned ? uint8_t((kBufferAlign - reinterpret_cast<uintptr_t>(bytes) % kBufferAlign) % kBufferAlign) : 0;
  return TByteBuffer(bytes + lead, TFreeBytes{0, lead});
}

// n bytes of zero from the system's pages, for n of at least plat::kPageBlockFrom.
inline TByteBuffer PageBlock(size_t n) {
  void* p = plat::MapPageBlock(n);
  if (!p) throw std::bad_alloc();
  return TByteBuffer(static_cast<uint8_t*>(p), TFreeBytes{n, 0});
}

}  // namespace byte_buffer_detail

// n bytes of undefined contents (at least one byte is allocated); raises std::bad_alloc.
inline TByteBuffer AllocateBytes(size_t n) {
  const bool aligned = n >= kAlignFrom && n <= SIZE_MAX - kBufferAlign;
  return byte_buffer_detail::Own(std::malloc(n ? n + (aligned ? kBufferAlign - 1 : 0) : 1), aligned);
}

// n bytes of zero (at least one byte is allocated); raises std::bad_alloc.
inline TByteBuffer AllocateZeroed(size_t n) {
  if (n >= plat::kPageBlockFrom) return byte_buffer_detail::PageBlock(n);
  const bool aligned = n >= kAlignFrom && n <= SIZE_MAX - kBufferAlign;
  return byte_buffer_detail::Own(std::calloc(n ? n + (aligned ? kBufferAlign - 1 : 0) : 1, 1), aligned);
}

}  // namespace kova
