// Small shared records: rectangles, points, colours, the font style set and the tick.
#pragma once

#include <cstdint>

namespace kova {

// Right and Bottom are exclusive.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Red in bits 0-7, green in bits 8-15, blue in bits 16-23.
using TColor = uint32_t;

// The length of one tick of films, motions and particles (1/60 s) in milliseconds: the double
// nearest 1000 / 60. Milliseconds become ticks as Round(ms / kTickMs) and back as ticks * kTickMs.
inline constexpr double kTickMs = 16.666666666666668;

// The int32_t nearest to `v`. Positions and sizes (read from saved games, set by scripts) may lie
// anywhere in the 32-bit range: sums of them are made in 64 bits and held to it.
constexpr int32_t ClampToInt32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

constexpr TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return TRect{left, top, right, bottom};
}

// The font style set; element i is bit i of its integer form (FS_BOLD .. FS_STRIKEOUT).
struct TFontStyles {
  uint8_t bits = 0;
  bool Has(int element) const { return element >= 0 && element < 4 && (bits >> element) & 1; }
  void Include(int element) { if (element >= 0 && element < 4) bits |= uint8_t(1u << element); }
  void Exclude(int element) { if (element >= 0 && element < 4) bits &= uint8_t(~(1u << element)); }
  friend bool operator==(const TFontStyles&, const TFontStyles&) = default;
};

}  // namespace kova
