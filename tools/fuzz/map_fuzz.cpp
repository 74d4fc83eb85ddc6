// libFuzzer target for the map files of the map image: any input is read as a map file; each
// region that loads is painted row by row over a 640 x 480 picture, as the map image cuts its
// masks, and hit-tested at the ends of every run it covers. The runs of a row must lie inside the
// region's box, left to right and apart, and the hit test must find exactly the pixels the runs
// cover. A damaged file raises the read error. No input may crash, hang or read outside its
// bytes.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/map:
//   build-fuzz/bin/kova_map_fuzz corpus -max_len=4096
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "components/images/map_regions.h"
#include "core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  constexpr int32_t kWidth = 640, kHeight = 480;
  std::vector<TMapEntry> entries;
  try {
    entries = ReadMapFile(std::span<const uint8_t>(data, size));
  } catch (const EReadError&) {
    return 0;
  }
  std::vector<TMapSpan> spans;
  TMapRowScratch scratch;
  for (const TMapEntry& entry : entries) {
    const TMapRegion& region = entry.region;
    const TRect box = region.Bounds();
    for (int32_t y = std::max(box.Top, 0) - 1; y <= std::min(box.Bottom, kHeight); ++y) {
      region.RowSpans(y, spans, scratch);
      if ((y < box.Top || y >= box.Bottom) && !spans.empty()) std::abort();
      int64_t previous_end = INT64_MIN;
      for (const TMapSpan& s : spans) {
        if (s.x0 >= s.x1 || s.x0 < box.Left || s.x1 > box.Right || s.x0 <= previous_end) std::abort();
        previous_end = s.x1;
        if (s.x1 <= 0 || s.x0 >= kWidth) continue;
        if (!region.Contains({s.x0, y}) || !region.Contains({s.x1 - 1, y})) std::abort();
        if (region.Contains({s.x1, y}) && s.x1 < INT32_MAX) {
          // Only the start of the next run may follow right after this one; runs are kept apart.
          std::abort();
        }
      }
      if (!spans.empty() && spans.front().x0 > INT32_MIN && region.Contains({spans.front().x0 - 1, y})) std::abort();
    }
  }
  return 0;
}
