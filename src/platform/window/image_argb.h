// A picture handed to the window (icon, pointer) or drawn by the platform's own boxes: 32-bit
// pixels 0xAARRGGBB (alpha not premultiplied), top row first, rows packed.
#pragma once

#include <cstdint>
#include <vector>

namespace kova::plat {

struct TImageArgb {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

}  // namespace kova::plat
