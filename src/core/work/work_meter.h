// The work one session does on its main thread for the script and the scene, counted in units of
// about the work of one plain script command (some ten nanoseconds of the Release build). The
// interpreter counts a unit for each command it runs; what lays text out, reads or copies much,
// decodes pictures or makes components counts for what it did, at the rates below. The script's
// time budget is looked at whenever the count has passed a stride since the last look, so an
// expensive command has the clock read right after it however few commands ran before it.
//
// The session owns one meter and hands it to the parts that count; each may be given none
// (nullptr), and then counts nothing. Main thread only.
#pragma once

#include <bit>
#include <cstdint>

namespace kova {

class TWorkMeter {
 public:
  void Add(uint64_t units) { units_ += units; }
  uint64_t Units() const { return units_; }

 private:
  uint64_t units_ = 0;
};

// The rates, measured on the Release build against a plain command (a While loop's turn):
// - a glyph read from a stored list, parsed from markup, copied, laid out or freed: 10 units each time;
inline constexpr uint64_t kWorkPerGlyph = 10;
// - a component made (its record, its name in the index, its handle, its place in its parent):
inline constexpr uint64_t kWorkPerComponent = 500;
// - bytes of script data made or copied (strings, arrays, records, temporaries): 64 bytes a unit;
inline constexpr uint64_t kBytesPerWork = 64;
// - pixels decoded, converted or copied: 2 pixels a unit;
inline constexpr uint64_t kPixelsPerWork = 2;
// - one step of a sort or a search over records or elements (a comparison, a record looked at).
inline constexpr uint64_t kWorkPerStep = 1;

// The steps of a sort of n items: n log2 n comparisons.
inline uint64_t SortWork(uint64_t n) { return n * uint64_t(std::bit_width(n)) * kWorkPerStep; }

// Adds to `meter` when there is one.
inline void AddWork(TWorkMeter* meter, uint64_t units) {
  if (meter) meter->Add(units);
}

}  // namespace kova
