/*
 * Answers an image track frame's size, offset and tick length from the cached frame it refers to,
 * turning milliseconds into ticks by rounding to the nearest.
 */
#include "motion/films/film_image_frame.h"

#include <cmath>

#include "components/host/image_cache.h"
#include "graphics/surfaces/dibx.h"

namespace kova {

int32_t TImageFrame::Width() const { return ImageFrame.Surface().Width(); }
int32_t TImageFrame::Height() const { return ImageFrame.Surface().Height(); }
TPoint TImageFrame::Offset() const { return {ImageFrame.OffsetX, ImageFrame.OffsetY}; }

int32_t TImageFrame::Duration() const {
  const int32_t ticks = MillisecondsToTicks(ImageFrame.Duration);
  // A delay that rounds to 0 ticks still lasts one tick.
  return ticks == 0 ? 1 : ticks;
}

int32_t MillisecondsToTicks(int32_t ms) {
  // |ms| / 16.67 stays far inside the Int32 range.
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(ms) / kTickMs));
}

}  // namespace kova
