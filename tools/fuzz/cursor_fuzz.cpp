// libFuzzer target for Windows pointer files (".cur" and ".ani"): any input is read as a pointer,
// and a pointer read must be what the reader promises: sides of 1 to 256 pixels, as many pixels
// as they say, the hot spot a pixel of the image. No input may crash, hang or read outside its
// bytes; a damaged file raises the picture error.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/cursor:
//   build-fuzz/bin/kova_cursor_fuzz corpus -max_len=300000
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "graphics/bitmaps/graphics_errors.h"
#include "graphics/pictures/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const kova::TCursorPicture pointer = kova::ReadCursorFile(std::span<const uint8_t>(data, size));
    const kova::plat::TImageArgb& image = pointer.image;
    if (image.width < 1 || image.width > kova::kMaxCursorSide || image.height < 1 ||
        image.height > kova::kMaxCursorSide || image.pixels.size() != size_t(image.width) * size_t(image.height))
      std::abort();
    if (pointer.hot_spot.x < 0 || pointer.hot_spot.x >= image.width || pointer.hot_spot.y < 0 ||
        pointer.hot_spot.y >= image.height)
      std::abort();
  } catch (const kova::EDIBError&) {
  }
  return 0;
}
