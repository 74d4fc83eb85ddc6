#include "platform/memory/page_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace kova::plat {
namespace {

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

size_t SmallPage() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? size_t(page) : 4096;
}

}  // namespace

size_t PageBlockLength(size_t n) {
  const size_t large = RoundUp(n, kLargePage);
  return (large - n) * 4 <= n ? large : RoundUp(n, SmallPage());
}

void* MapPageBlock(size_t n) {
  // Beyond this the rounding below would wrap; no system maps that much anyway.
  if (n == 0 || n > SIZE_MAX / 4) return nullptr;
  const size_t length = PageBlockLength(n);
  // Room enough to move the start onto a large page; the rest is given back at once.
  const size_t reserve = length + kLargePage;
  void* mapped = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t start = RoundUp(first, kLargePage);
  const size_t head = start - first, tail = reserve - head - length;
  if (head > 0) munmap(mapped, head);
  if (tail > 0) munmap(reinterpret_cast<void*>(start + length), tail);
  void* block = reinterpret_cast<void*>(start);
#if defined(MADV_HUGEPAGE)
  // Advice only: a system without large pages refuses it and the block keeps small ones.
  madvise(block, length, MADV_HUGEPAGE);
#endif
  // Under the address sanitizer, the bytes past the n asked for are off limits like a heap
  // block's end.
  ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(block) + n, length - n);
  return block;
}

void UnmapPageBlock(void* block, size_t n) noexcept {
  if (block == nullptr) return;
  const size_t length = PageBlockLength(n);
  // The sanitizer's marks stay with the addresses, which a later mapping may reuse.
  ASAN_UNPOISON_MEMORY_REGION(block, length);
  munmap(block, length);
}

}  // namespace kova::plat
