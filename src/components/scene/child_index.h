// Where the children of a control with many of them stand, so that redrawing a small area or
// testing a point visits the children that reach there, not every child: a change to one child
// then costs its own work however many siblings it has.
//
// A child of plain geometry (its drawing and its hits lie inside its bounds, which it works out
// from its own fields) is filed by its rectangle in the parent's coordinates (its screen place
// less the parent's origin and scroll), in the cells of a grid it covers; any other child, and one
// that covers too many cells, is loose: every query takes it. A child that changes is filed again
// at the next query (TKovaControl::NoteHitChange tells the index); its rectangle is read then.
//
// The children's drawing order is kept as a number per child (its order stamp), rising along the
// parent's list; a child inserted between two others takes a number between theirs, and the
// numbers are dealt out afresh only when there is none left between them or the list was sorted
// anew. A query answers in drawing order.
//
// Main thread only, like the scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/types.h"

namespace kova {

class TKovaControl;

class TChildIndex {
 public:
  // A parent indexes its children from this many on.
  static constexpr size_t kIndexFrom = 256;
  // The side of a grid cell in pixels, and the most cells a filed child covers.
  static constexpr int32_t kCellShift = 6;
  static constexpr int64_t kMostCells = 64;
  // No entry.
  static constexpr uint32_t kNone = ~uint32_t(0);

  // An index of the children of `list` (in drawing order, without holes), their order stamps dealt
  // out afresh.
  explicit TChildIndex(const std::vector<TKovaControl*>& list);
  ~TChildIndex();
  TChildIndex(const TChildIndex&) = delete;
  TChildIndex& operator=(const TChildIndex&) = delete;

  // A child joins (filed at the next query; its order stamp comes when the list is settled).
  void Add(TKovaControl* child);
  // A child leaves.
  void Remove(TKovaControl* child);
  // The child's place or size may have changed.
  void Changed(TKovaControl* child);

  // The order stamps after the list changed: every child dealt one afresh (the list sorted anew),
  // or the child at `at` given one between its neighbours' (inserted there).
  void Renumber(const std::vector<TKovaControl*>& list);
  void Inserted(const std::vector<TKovaControl*>& list, size_t at);

  // The children that may draw into (or be hit in) `area`, in the parent's coordinates, appended
  // to `out` in drawing order. False (and `out` unchanged) when the area reaches so many children
  // that a walk of the list costs less.
  bool Query(const TRect& area, std::vector<TKovaControl*>& out);

 private:
  struct TEntry {
    TKovaControl* child = nullptr;
    uint64_t order = 0;
    TRect rect;                 // as filed (parent's coordinates)
    uint32_t loose_at = kNone;  // its place among the loose
    uint32_t mark = 0;          // the last query that took it
    bool stale = false;
    bool placed = false;        // filed by its rectangle (loose ones may be too)
    bool in_cells = false;      // filed in the cells its rectangle covers
  };
  struct TCellItem {
    TRect rect;
    uint32_t entry;
  };
  static uint64_t CellKey(int32_t cx, int32_t cy) { return uint64_t(uint32_t(cx)) << 32 | uint32_t(cy); }
  TEntry& EntryOf(const TKovaControl* child);
  // Takes the entry out of its cells and the loose.
  void Unfile(uint32_t e);
  // Files the entry by the child's rectangle now.
  void File(uint32_t e);
  void MakeLoose(uint32_t e);
  void FileStale();

  std::vector<TEntry> entries_;
  std::vector<uint32_t> free_entries_;
  std::unordered_map<uint64_t, std::vector<TCellItem>> cells_;
  std::vector<uint32_t> loose_;
  std::vector<uint32_t> stale_;
  std::vector<uint32_t> found_;
  uint32_t query_ = 0;
};

}  // namespace kova
