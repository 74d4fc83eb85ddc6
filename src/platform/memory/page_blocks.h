// Blocks of a few megabytes straight from the system's pages, for the buffers that pixel loops
// stream through whole (surfaces the size of the screen). Each starts on a large-page boundary and
// asks the system for large pages (transparent huge pages): a frame then takes a couple of
// address-translation entries in place of a thousand, and a loop over three or four frames at once
// no longer misses them page after page. Where the system keeps small pages the block works the
// same. The pages read as zero until written and cost no memory until touched.
#pragma once

#include <cstddef>

namespace kova::plat {

// The large page the blocks are laid out for.
constexpr size_t kLargePage = size_t(2) << 20;
// From this size on, a block holds at least one whole large page (it is rounded up to one when
// that adds at most a quarter of its size).
constexpr size_t kPageBlockFrom = (4 * kLargePage + 4) / 5;

// The length of the block for n bytes: n in whole large pages when they add at most n / 4 bytes
// (a 1280 x 720 frame of 32 bits, 3.5 MB, takes two), else in whole small pages, the large ones
// then covering all but its end.
size_t PageBlockLength(size_t n);

// A block of PageBlockLength(n) bytes of zero starting on a large page, or null when the system
// has none (or n is 0).
void* MapPageBlock(size_t n);

// Gives back the block MapPageBlock(n) gave (null: nothing).
void UnmapPageBlock(void* block, size_t n) noexcept;

}  // namespace kova::plat
