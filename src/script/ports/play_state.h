// The play state of a component that plays (a sound, a video, a cinema) or opens and closes (a
// menu): the value its SetPlayState takes from the commands that start, stop and close it, and
// that a saved game holds. Each kind reads the four values in its own terms.
#pragma once

#include <cstdint>

namespace kova {

struct TPlayState {
  static constexpr int32_t kPlay = 0;     // playing (a menu: open)
  static constexpr int32_t kFadeIn = 1;   // playing with a fade-in (a menu: opening)
  static constexpr int32_t kStopped = 2;  // stopped, as a new one is (a menu: closed)
  static constexpr int32_t kFadeOut = 3;  // fading out (a menu: closing)
};

}  // namespace kova
