// The ring transitions' rows: the table of a level, made of the spot's part (spot_rows.cpp) and the
// ripple's (ripple_rows.cpp).
#include "graphics/pixels/ring_rows.h"

#include "graphics/pixels/ring_rows_parts.h"

namespace kova::pixels {

TRingRows RingRows(TSimdLevel level) {
  TRingRows r;
  SetSpotRows(r, level);
  SetRippleRows(r, level);
  return r;
}

}  // namespace kova::pixels
