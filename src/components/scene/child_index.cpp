/*
 * Keeps a spatial index of one parent's children. Entries live in a vector whose freed places are
 * reused, and each child keeps its entry's place in index_entry_. Add and Changed only mark an
 * entry stale. The next Query files each stale entry, either into the grid cells its rectangle
 * covers or into the loose list, then gathers candidates from both, takes each once through a
 * per-query mark, and sorts them by order stamp. Renumber and Inserted keep the stamps, and
 * Inserted needs the new child's neighbours already stamped.
 */
#include "components/scene/child_index.h"

#include <algorithm>

#include "components/scene/kova_control.h"
#include "core/sjis/utils.h"

namespace kova {

namespace {

// The gap between neighbours' order stamps when they are dealt out afresh.
constexpr uint64_t kOrderGap = uint64_t(1) << 32;

// The arithmetic shift floors negative coordinates too: with kCellShift 6, x = -1 falls in cell -1
// and x = 63 in cell 0.
int32_t CellOf(int32_t v) { return v >> TChildIndex::kCellShift; }

}  // namespace

TChildIndex::TChildIndex(const std::vector<TKovaControl*>& list) {
  entries_.reserve(list.size());
  // Every child is added before Renumber, which reaches each entry through the index_entry_ that
  // Add sets.
  for (TKovaControl* child : list) Add(child);
  Renumber(list);
}

// Each child still indexed loses its link, so a later Remove on it sees kNone and does nothing.
TChildIndex::~TChildIndex() {
  for (const TEntry& e : entries_) {
    if (e.child) e.child->index_entry_ = kNone;
  }
}

TChildIndex::TEntry& TChildIndex::EntryOf(const TKovaControl* child) { return entries_[child->index_entry_]; }

void TChildIndex::Add(TKovaControl* child) {
  uint32_t e;
  if (!free_entries_.empty()) {
    e = free_entries_.back();
    free_entries_.pop_back();
    entries_[e] = TEntry{};
  } else {
    e = uint32_t(entries_.size());
    entries_.emplace_back();
  }
  entries_[e].child = child;
  child->index_entry_ = e;
  // Loose until it is filed, so that no query passes it by meanwhile.
  MakeLoose(e);
  // The stale flag lets Changed before the first query see the entry as pending and not push it
  // twice.
  entries_[e].stale = true;
  stale_.push_back(e);
}

void TChildIndex::Remove(TKovaControl* child) {
  const uint32_t e = child->index_entry_;
  // Removing a child that is not indexed does nothing.
  if (e == kNone) return;
  Unfile(e);
  entries_[e] = TEntry{};
  free_entries_.push_back(e);
  child->index_entry_ = kNone;
}

void TChildIndex::Changed(TKovaControl* child) {
  const uint32_t e = child->index_entry_;
  TEntry& entry = entries_[e];
  // One push per filing: the flag is cleared only when FileStale files the entry.
  if (entry.stale) return;
  entry.stale = true;
  stale_.push_back(e);
}

void TChildIndex::Unfile(uint32_t e) {
  TEntry& entry = entries_[e];
  if (entry.in_cells) {
    // Only an entry filed in the cells walks them (a loose one's rectangle may span millions).
    const TRect& r = entry.rect;
    // Right and Bottom are exclusive, so a rectangle from 0 to 64 covers cell 0 only.
    const int32_t cx0 = CellOf(r.Left), cx1 = CellOf(r.Right - 1);
    const int32_t cy0 = CellOf(r.Top), cy1 = CellOf(r.Bottom - 1);
    for (int32_t cy = cy0; cy <= cy1; ++cy) {
      for (int32_t cx = cx0; cx <= cx1; ++cx) {
        const auto cell = cells_.find(CellKey(cx, cy));
        if (cell == cells_.end()) continue;
        std::vector<TCellItem>& items = cell->second;
        for (size_t i = 0; i < items.size(); ++i) {
          if (items[i].entry != e) continue;
          // Swap and pop: order within a cell does not matter because Query sorts what it finds.
          items[i] = items.back();
          items.pop_back();
          break;
        }
        // Empty cells go, so cells_.size() counts only occupied cells, which Query weighs an area
        // against.
        if (items.empty()) cells_.erase(cell);
      }
    }
    entry.in_cells = false;
  }
  if (entry.loose_at != kNone) {
    // Swap removal from the loose list: the last loose entry takes the freed place and its
    // loose_at follows; when the entry is itself the last, the writes land on it and loose_at is
    // then cleared.
    const uint32_t last = loose_.back();
    loose_[entry.loose_at] = last;
    entries_[last].loose_at = entry.loose_at;
    loose_.pop_back();
    entry.loose_at = kNone;
  }
}

void TChildIndex::MakeLoose(uint32_t e) {
  entries_[e].loose_at = uint32_t(loose_.size());
  loose_.push_back(e);
}

void TChildIndex::File(uint32_t e) {
  // Unfiling first keeps a refiled entry from being listed twice.
  Unfile(e);
  TEntry& entry = entries_[e];
  entry.placed = entry.child->IndexRect(entry.rect);
  if (!entry.placed) {
    // Loose with placed false: every query takes it whatever its rectangle.
    MakeLoose(e);
    return;
  }
  const TRect& r = entry.rect;
  // Neither filed nor loose, so no query returns it.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;  // it draws nothing and is never hit
  const int32_t cx0 = CellOf(r.Left), cx1 = CellOf(r.Right - 1);
  const int32_t cy0 = CellOf(r.Top), cy1 = CellOf(r.Bottom - 1);
  // A 640 by 640 rectangle at the origin covers 10 by 10 = 100 cells, more than 64, so it stays
  // loose but placed.
  if ((int64_t(cx1) - cx0 + 1) * (int64_t(cy1) - cy0 + 1) > kMostCells) {
    // A large child is taken by every query and tested by its rectangle.
    MakeLoose(e);
    return;
  }
  entry.in_cells = true;
  for (int32_t cy = cy0; cy <= cy1; ++cy) {
    for (int32_t cx = cx0; cx <= cx1; ++cx) cells_[CellKey(cx, cy)].push_back(TCellItem{r, e});
  }
}

void TChildIndex::FileStale() {
  for (const uint32_t e : stale_) {
    TEntry& entry = entries_[e];
    // A freed entry has no child. An entry freed and reused before a query may be listed twice,
    // and clearing stale at its first filing skips the second.
    if (!entry.child || !entry.stale) continue;
    entry.stale = false;
    File(e);
  }
  stale_.clear();
}

void TChildIndex::Renumber(const std::vector<TKovaControl*>& list) {
  uint64_t order = 0;
  for (TKovaControl* child : list) {
    // Stamps lie 2^32 apart, leaving room for many insertions between neighbours before a
    // renumber.
    order += kOrderGap;
    EntryOf(child).order = order;
  }
}

void TChildIndex::Inserted(const std::vector<TKovaControl*>& list, size_t at) {
  const uint64_t before = at > 0 ? EntryOf(list[at - 1]).order : 0;
  // Past the end, the upper bound is two gaps above the left neighbour, so a child appended last
  // gets before + 2^32. Between stamps 2^32 and 2 * 2^32 the new one gets 1.5 * 2^32.
  const uint64_t after = at + 1 < list.size() ? EntryOf(list[at + 1]).order : before + 2 * kOrderGap;
  // Under 2 apart, no whole number lies strictly between them, so every stamp is dealt out afresh.
  if (after - before < 2) {
    Renumber(list);
    return;
  }
  EntryOf(list[at]).order = before + (after - before) / 2;
}

bool TChildIndex::Query(const TRect& area, std::vector<TKovaControl*>& out) {
  // An empty area reaches nobody: true with nothing appended.
  if (area.Right <= area.Left || area.Bottom <= area.Top) return true;
  FileStale();
  const int32_t cx0 = CellOf(area.Left), cx1 = CellOf(area.Right - 1);
  const int32_t cy0 = CellOf(area.Top), cy1 = CellOf(area.Bottom - 1);
  // An area of more cells than there are children filed costs more than a walk.
  if ((int64_t(cx1) - cx0 + 1) * (int64_t(cy1) - cy0 + 1) > int64_t(cells_.size()) + int64_t(kMostCells)) return false;
  // When the counter wraps to 0, every mark is reset so that no old mark can equal a new query's
  // number.
  if (++query_ == 0) {
    for (TEntry& entry : entries_) entry.mark = 0;
    query_ = 1;
  }
  found_.clear();
  // A quarter of the live entries plus 64; past this, walking the list is taken to cost less.
  const size_t most = (entries_.size() - free_entries_.size()) / 4 + 64;
  for (int32_t cy = cy0; cy <= cy1; ++cy) {
    for (int32_t cx = cx0; cx <= cx1; ++cx) {
      const auto cell = cells_.find(CellKey(cx, cy));
      if (cell == cells_.end()) continue;
      for (const TCellItem& item : cell->second) {
        if (!RectsOverlap(item.rect, area)) continue;
        TEntry& entry = entries_[item.entry];
        if (entry.mark == query_) continue;
        entry.mark = query_;
        found_.push_back(item.entry);
      }
      if (found_.size() > most) return false;
    }
  }
  for (const uint32_t e : loose_) {
    const TEntry& entry = entries_[e];
    // Loose entries are never in cells, so they need no mark. Placed ones are tested by rectangle,
    // and unplaced ones are always taken.
    if (entry.placed && !RectsOverlap(entry.rect, area)) continue;
    found_.push_back(e);
  }
  if (found_.size() > most) return false;
  std::sort(found_.begin(), found_.end(), [this](uint32_t a, uint32_t b) { return entries_[a].order < entries_[b].order; });
  for (const uint32_t e : found_) out.push_back(entries_[e].child);
  return true;
}

}  // namespace kova
