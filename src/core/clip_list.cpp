#include "core/clip_list.h"

#include <algorithm>
#include <cstdint>

#include "core/lists.h"

namespace kova {
namespace {

// Whether r comes near h: widened to 64 bits so that rectangles at the ends of the int32 range
// cannot overflow; for many h against one r, r's edges are moved out by the distance once.
struct TNearTest {
  explicit TNearTest(const TRect& r)
      : left(int64_t{r.Left} - TClipList::kMergeDistance),
        top(int64_t{r.Top} - TClipList::kMergeDistance),
        right(int64_t{r.Right} + TClipList::kMergeDistance),
        bottom(int64_t{r.Bottom} + TClipList::kMergeDistance) {}
  bool operator()(const TRect& h) const {
    return left <= h.Right && top <= h.Bottom && right >= h.Left && bottom >= h.Top;
  }
  int64_t left, top, right, bottom;
};

bool IsNear(const TRect& r, const TRect& h) { return TNearTest(r)(h); }

bool Contains(const TRect& h, const TRect& r) {
  return h.Left <= r.Left && h.Top <= r.Top && h.Right >= r.Right && h.Bottom >= r.Bottom;
}

TRect Union(const TRect& a, const TRect& b) {
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

}  // namespace

void TClipList::Add(const TRect& rect) {
  if (rect.Left >= rect.Right || rect.Top >= rect.Bottom) return;
  // No two held rectangles are near one another, so one that holds `rect` is the only one near it:
  // the walk below would find it and stop. The last one added is the likeliest.
  if (!rects_.empty() && Contains(rects_.back(), rect)) return;
  Merge(rect);
}

inline bool TClipList::GrowSole(const TRect& r) {
  if (rects_.size() != 1 || !IsNear(r, rects_[0])) return false;
  TRect& held = rects_[0];
  if (!Contains(held, r)) {
    held = Union(r, held);
    Changed = true;
  }
  return true;
}

void TClipList::Merge(TRect r) {
  if (GrowSole(r)) return;
  // Each merge deletes the held rectangle and adds the union afresh, walking from the first
  // held rectangle again: the loop form of adding the union by the same rule.
  for (;;) {
    const TNearTest near_r(r);
    auto near = std::find_if(rects_.begin(), rects_.end(), near_r);
    if (near == rects_.end()) break;
    if (Contains(*near, r)) return;
    r = Union(r, *near);
    rects_.erase(near);
    Changed = true;
  }
  rects_.push_back(r);
  Changed = true;
}

void TClipList::AddPair(const TRect& a, const TRect& b) {
  // The held rectangles are never near one another (each addition merges what it comes near), so
  // adding b after a merges b into what a was merged into: adding the union of a and b merges
  // the same held rectangles into the same union and appends it at the same place.
  const bool a_empty = a.Left >= a.Right || a.Top >= a.Bottom;
  const bool b_empty = b.Left >= b.Right || b.Top >= b.Bottom;
  // Both inside the last held rectangle: neither adds anything (see Add).
  if (!rects_.empty() && (a_empty || Contains(rects_.back(), a)) && (b_empty || Contains(rects_.back(), b))) return;
  if (!a_empty && !b_empty && IsNear(a, b)) {
    // Not both inside the last held rectangle, so neither is their union.
    Merge(Union(a, b));
    return;
  }
  Add(a);
  Add(b);
}

const TRect& TClipList::Get(int index) const {
  CheckListIndex(index, rects_.size());
  return rects_[index];
}

void TClipList::Delete(int index) {
  CheckListIndex(index, rects_.size());
  rects_.erase(rects_.begin() + index);
  Changed = true;
}

void TClipList::Clear() {
  rects_.clear();
  Changed = true;
}

}  // namespace kova
