// The pointer's picture as the X server shows it now (the XFIXES extension), read by the test
// itself through Xlib (kept out of the files that include the test framework, whose names Xlib's
// macros would replace).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kova::test {

struct PointerImage {
  int32_t width = 0, height = 0;
  int32_t hot_x = 0, hot_y = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB as the server keeps them (alpha premultiplied)
  uint32_t At(int32_t x, int32_t y) const { return pixels.at(size_t(y) * size_t(width) + size_t(x)); }
};

// True when the test was built with the XFIXES library.
bool CanReadPointer();
// Nothing when the display cannot be opened or has no XFIXES.
std::optional<PointerImage> ReadPointer(const std::string& display);

}  // namespace kova::test
