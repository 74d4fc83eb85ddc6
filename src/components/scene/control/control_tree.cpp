#include "components/scene/kova_control.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "components/scene/component_names.h"
#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_motion.h"
#include "core/errors.h"
#include "core/sjis/utils.h"
#include "core/streams/record_io.h"
#include "core/streams/stream_records.h"
#include "core/vocabulary.h"
#include "graphics/surfaces/dibx.h"

namespace kova {
namespace {

// The flip command's snapshot of the screen: drawn over everything.
bool IsFlipSnapshot(std::string_view name) { return name == std::string_view("\x01\x01", 2); }

// Sorting rule of siblings: the flip snapshot last, internal names first, then priority plus
// order, then the names' bytes. A child's part of it is read once into a key, so that sorting
// many children compares keys lying side by side, and reads a child again only when two names
// share their first eight bytes.
struct TSortKey {
  uint32_t rank;     // 0: an internal name, 1: any other, 2: the flip snapshot
  int64_t order;     // priority plus order
  uint64_t prefix;   // the name's first eight bytes, the first the highest, zeros past its end
  TKovaControl* child;
};

TSortKey SortKeyOf(TKovaControl* c) {
  const std::string& name = c->GetName();
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) prefix = (prefix << 8) | (i < name.size() ? static_cast<uint8_t>(name[i]) : 0u);
  const uint32_t rank = IsFlipSnapshot(name) ? 2 : TKovaObject::IsInternalName(name) ? 0 : 1;
  return TSortKey{rank, int64_t(c->Priority()) + c->Order(), prefix, c};
}

// Padding with zeros keeps the byte order of names: where two padded prefixes first differ, either
// both names have a byte there, or the one that ended there is a beginning of the other.
bool SortsBefore(const TSortKey& a, const TSortKey& b) {
  if (a.child == b.child) return false;
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.order != b.order) return a.order < b.order;
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  const std::string& an = a.child->GetName();
  const std::string& bn = b.child->GetName();
  return std::lexicographical_compare(an.begin(), an.end(), bn.begin(), bn.end(), [](char x, char y) {
    return static_cast<uint8_t>(x) < static_cast<uint8_t>(y);
  });
}

int32_t ScaleBy(int32_t v, int32_t zoom) { return int32_t(int64_t(v) * zoom / 256); }

}  // namespace

const TKovaControl::TNames TKovaControl::kNoNames;

bool TKovaControl::TNames::Empty() const {
  for (const std::string* s : {&on_mouse_move, &on_mouse_in, &on_mouse_out, &on_lbtn_down, &on_lbtn_up, &on_rbtn_down,
                               &on_rbtn_up, &on_wheel_down, &on_wheel_up, &cursor, &on_key_down, &on_key_up,
                               &on_key_repeat, &on_focus_in, &on_focus_out}) {
    if (!s->empty()) return false;
  }
  return true;
}

TKovaControl::TNames& TKovaControl::MakeNames() {
  if (!names_) names_ = std::make_unique<TNames>();
  return *names_;
}

TKovaControl::TKovaControl(TKovaObject* owner, TGivenName given) : TKovaComponent(owner, std::move(given)) {
  if (TKovaBaseList* root = Root()) {
    if (!root->FocusControl()) root->RequestFocusRecalc(true);
  }
}

TKovaControl::~TKovaControl() {
  motion_.reset();
  TKovaBaseList* root = Root();
  if (children_) {
    EnsureOrder();
    // A child freed takes itself out of the list.
    std::vector<TKovaControl*>& list = children_->list;
    while (!list.empty()) {
      TKovaControl* child = list.back();
      if (!child) {
        list.pop_back();
        --children_->holes;
      } else if (root && root->Holds(*child)) {
        root->DeleteComponent(child);
      } else {
        list.pop_back();
        child->parent_ = nullptr;
        TreeChanged();
      }
    }
  }
  if (parent_) parent_->RemoveControl(this);
  CountKeyTaker(false);
  if (root) root->ForgetControl(this);
}

void TKovaControl::CountKeyTaker(bool alive) {
  const bool taker = alive && (handle_key_ || takes_keys_always_);
  if (taker == counted_key_taker_) return;
  TKovaBaseList* root = Root();
  if (!root) return;
  counted_key_taker_ = taker;
  root->CountKeyTaker(taker ? 1 : -1);
}

// ---- Tree ----

inline uint64_t TKovaControl::TreeGeneration() const {
  const TKovaBaseList* root = Root();
  return SameRootAsParent(root) ? root->TreeGeneration() : 0;
}

void TKovaControl::TreeChanged() const {
  if (TKovaBaseList* root = Root()) root->TreeChanged();
}

inline bool TKovaControl::VisibleInTree() const {
  if (!visible_ || !parent_) return false;
  // Deep trees ask this of every control a frame: the answer is kept until the tree changes.
  const uint64_t generation = TreeGeneration();
  if (generation == 0) return parent_->GetVisible();
  if (shown_at_ != generation) {
    shown_ = parent_->GetVisible();
    shown_at_ = generation;
  }
  return shown_;
}

bool TKovaControl::GetVisible() const { return VisibleInTree(); }

void TKovaControl::SetVisible(bool v) {
  if (v == visible_) return;
  TreeChanged();
  TKovaBaseList* root = Root();
  if (!v) {
    Invalidate();
    visible_ = false;
    if (root) {
      TKovaControl* focus = root->FocusControl();
      if (focus && (focus == this || ContainsControl(focus))) {
        root->SetFocusControl(nullptr);
        root->RequestFocusRecalc(true);
      }
    }
  } else {
    visible_ = true;
    Invalidate();
    if (root && !root->FocusControl()) root->RequestFocusRecalc(true);
  }
}

TKovaControl* TKovaControl::GetControl(int32_t i) const {
  return i >= 0 && i < GetControlCount() ? Controls()[static_cast<size_t>(i)] : nullptr;
}

int32_t TKovaControl::SubtreeHeight() const {
  int32_t height = 0;
  std::vector<const TKovaControl*> level{this}, next;
  for (;;) {
    next.clear();
    for (const TKovaControl* c : level) {
      if (!c->children_) continue;
      for (const TKovaControl* child : c->children_->list) {
        if (child) next.push_back(child);
      }
    }
    if (next.empty()) return height;
    ++height;
    level.swap(next);
  }
}

TCustomDIBX* TKovaControl::GetTargetDIB() { return parent_ ? parent_->GetTargetDIB() : nullptr; }

TKovaBase* TKovaControl::GetBase() { return parent_ ? parent_->GetBase() : nullptr; }

void TKovaControl::SetParent(TKovaControl* p) {
  if (p == parent_ || p == this || (p && ContainsControl(p))) return;
  if (p) {
    int32_t depth = 1;
    for (const TKovaControl* a = p->parent_; a; a = a->parent_) ++depth;
    if (depth + SubtreeHeight() > kMaxTreeDepth) Raise<EListError>(TMsg::TreeTooDeep, int(kMaxTreeDepth));
  }
  // Inside a batch, what was gathered lies on the old parent: it is redrawn there now, and so are
  // the old and the new place of the move itself.
  FlushBatch();
  InvalidateNow();
  TKovaControl* old = parent_;
  if (old) old->RemoveControl(this);
  if (old && old->GetCompoType() == KT_CABINET) MediaResume();
  parent_ = p;
  TreeChanged();
  if (p) {
    p->AddControl(this);
    p->SortControls();
    if (p->GetCompoType() == KT_CABINET) MediaPause();
  }
  InvalidateNow();
  TKovaBaseList* root = Root();
  if (!root) return;
  TKovaControl* focus = root->FocusControl();
  const bool on_active = GetBase() == root->ActiveBase();
  if (focus && (focus == this || ContainsControl(focus)) && !on_active) {
    root->SetFocusControl(nullptr);
    root->RequestFocusRecalc(true);
  } else if (!focus && on_active) {
    root->RequestFocusRecalc(true);
  }
}

void TKovaControl::SetName(const std::string& name) {
  if (name == GetName()) return;
  TKovaBaseList* root = Root();
  TKovaObject* other = root ? root->FindChildNamed(Owner(), name, this) : nullptr;
  if (other) {
    std::string base;
    int64_t counter = 2;
    SplitRenameCounter(other->GetName(), base, counter);
    other->StoreName(root->RenameCandidate(Owner(), base, counter));
  }
  StoreName(name);
}

const std::vector<TKovaControl*> TKovaControl::kNoControls;

void TKovaControl::AddControl(TKovaControl* c) {
  NoteOrderChange();
  if (!children_) children_ = std::make_unique<TChildren>();
  TChildren& k = *children_;
  if (k.slots_known == k.list.size()) ++k.slots_known;
  c->slot_in_parent_ = k.list.size();
  k.list.push_back(c);
}

size_t TKovaControl::SlotOf(const TKovaControl* c) const {
  if (!children_) return kNoSlot;
  TChildren& k = *children_;
  const size_t i = c->slot_in_parent_;
  if (i < k.list.size() && k.list[i] == c) return i;
  // Past the known places a child lies at or after the place it knows: the places are told.
  if (k.slots_known < k.list.size()) {
    for (size_t n = k.slots_known; n < k.list.size(); ++n) {
      if (k.list[n]) k.list[n]->slot_in_parent_ = n;
    }
    k.slots_known = k.list.size();
    const size_t j = c->slot_in_parent_;
    if (j < k.list.size() && k.list[j] == c) return j;
  }
  return kNoSlot;
}

void TKovaControl::RemoveControl(TKovaControl* c) {
  // A child knows its place: one that is not there (taken out before) is not in the list.
  if (!c) return;
  const size_t i = SlotOf(c);
  if (i == kNoSlot) return;
  NoteOrderChange();
  TChildren& k = *children_;
  k.list[i] = nullptr;
  ++k.holes;
  while (!k.list.empty() && !k.list.back()) {
    k.list.pop_back();
    --k.holes;
  }
  k.sorted_count = std::min(k.sorted_count, k.list.size());
  k.slots_known = std::min(k.slots_known, k.list.size());
}

void TKovaControl::SortControls() {
  NoteOrderChange();
  // Without children there is nothing to order.
  if (!children_ || children_->list.empty()) return;
  TChildren& k = *children_;
  k.sort_pending = true;
  if (!k.listed) {
    if (TKovaBaseList* root = Root()) {
      k.listed = true;
      root->SortPending(*this);
    }
  }
}

bool TKovaControl::SettleOrderAsKeySearch() const {
  if (!children_) return false;
  TKovaBaseList* root = Root();
  if (children_->sort_pending && root) {
    // The search starts at the active layer and enters each shown child of a control it enters.
    TKovaBase* active = root->ActiveBase();
    bool walked = this == active;
    if (!walked && GetVisible() && const_cast<TKovaControl*>(this)->GetBase() == active) {
      const TKovaControl* c = parent_;
      while (c && c != active && c->KeySearchEntersChildren()) c = c->parent_;
      walked = c == active && c->KeySearchEntersChildren();
    }
    if (!walked) return true;
    if (KeySearchEntersChildren()) EnsureOrder();
  }
  children_->listed = false;
  return false;
}

void TKovaControl::NoteHitChange() {
  ++changes_;
  TKovaBaseList* root = Root();
  if (!root) return;
  // A control with children carries them along.
  if (children_ && !children_->list.empty()) root->PlacementChanged();
  root->NoteHitChange();
}

void TKovaControl::NoteOrderChange() {
  if (TKovaBaseList* root = Root()) root->NoteHitChange();
}

void TKovaControl::EnsureOrder() const {
  if (!children_) return;
  TChildren& k = *children_;
  if (k.holes == 0 && !k.sort_pending) return;
  if (k.holes != 0) {
    size_t n = 0, sorted = 0;
    for (size_t i = 0; i < k.list.size(); ++i) {
      if (!k.list[i]) {
        k.slots_known = std::min(k.slots_known, n);
        continue;
      }
      if (i < k.sorted_count) ++sorted;
      k.list[n++] = k.list[i];
    }
    k.list.resize(n);
    k.sorted_count = sorted;
    k.slots_known = std::min(k.slots_known, n);
    k.holes = 0;
  }
  if (!k.sort_pending) return;
  k.sort_pending = false;
  if (std::exchange(k.keys_changed, false) || !InsertNewcomers()) {
    // A stable sort, as one child added or moved at a time would give: the part sorted before
    // keeps its order among equals and the newcomers follow it.
    std::vector<TSortKey> keys;
    keys.reserve(k.list.size());
    for (TKovaControl* c : k.list) keys.push_back(SortKeyOf(c));
    const auto mid = keys.begin() + std::ptrdiff_t(k.sorted_count);
    if (std::is_sorted(keys.begin(), mid, SortsBefore)) {
      std::stable_sort(mid, keys.end(), SortsBefore);
      std::inplace_merge(keys.begin(), mid, keys.end(), SortsBefore);
    } else {
      std::stable_sort(keys.begin(), keys.end(), SortsBefore);
    }
    for (size_t i = 0; i < keys.size(); ++i) k.list[i] = keys[i].child;
    k.slots_known = 0;
  }
  k.sorted_count = k.list.size();
}

bool TKovaControl::InsertNewcomers() const {
  // No key changed, so the sorted part is still sorted. Each newcomer costs a halving search of
  // it and a move of the pointers after its place: worth it for a few, not for a crowd.
  TChildren& k = *children_;
  const size_t sorted = k.sorted_count, count = k.list.size() - sorted;
  if (count == 0) return true;
  if (count > 8 && count * 16 > sorted) return false;
  std::vector<TSortKey> keys;
  keys.reserve(count);
  for (size_t i = sorted; i < k.list.size(); ++i) keys.push_back(SortKeyOf(k.list[i]));
  std::stable_sort(keys.begin(), keys.end(), SortsBefore);
  k.list.resize(sorted);
  k.slots_known = std::min(k.slots_known, sorted);
  // Each goes after every equal one before it (the merge's stable rule), so the next one's place
  // lies after the last one's.
  size_t from = 0;
  for (const TSortKey& key : keys) {
    size_t lo = from, hi = k.list.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (SortsBefore(key, SortKeyOf(k.list[mid]))) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    k.list.insert(k.list.begin() + std::ptrdiff_t(lo), key.child);
    if (lo < k.slots_known) k.slots_known = lo;
    if (lo == k.slots_known && lo + 1 == k.list.size()) {
      key.child->slot_in_parent_ = lo;
      ++k.slots_known;
    }
    from = lo + 1;
  }
  return true;
}

void TKovaControl::ClipChanged() {
  for (TKovaControl* c : Controls()) c->ClipChanged();
}

bool TKovaControl::ContainsControl(const TKovaControl* c) const {
  if (!c) return false;
  for (const TKovaControl* p = c->parent_; p; p = p->parent_) {
    if (p == this) return true;
  }
  return false;
}

bool TKovaControl::IsInCabinet() const {
  if (!parent_) return false;
  const uint64_t generation = TreeGeneration();
  if (generation != 0 && in_cabinet_at_ == generation) return in_cabinet_;
  const bool inside = parent_->GetCompoType() == KT_CABINET || parent_->IsInCabinet();
  if (generation != 0) {
    in_cabinet_ = inside;
    in_cabinet_at_ = generation;
  }
  return inside;
}

// ---- Accessors ----

#define KOVA_INVALIDATE_TWICE(field, v) \
  if ((v) == field) return;             \
  Invalidate();                         \
  field = (v);                          \
  Invalidate();

void TKovaControl::SetLeft(int32_t v) {
  KOVA_INVALIDATE_TWICE(left_, v)
  motion_x_ = 0;
  PositionChanged();
}

void TKovaControl::SetTop(int32_t v) {
  KOVA_INVALIDATE_TWICE(top_, v)
  motion_y_ = 0;
  PositionChanged();
}

void TKovaControl::SetWidth(int32_t v) { KOVA_INVALIDATE_TWICE(width_, v) }
void TKovaControl::SetHeight(int32_t v) { KOVA_INVALIDATE_TWICE(height_, v) }
void TKovaControl::SetMotionX(int32_t v) { KOVA_INVALIDATE_TWICE(motion_x_, v) }
void TKovaControl::SetMotionY(int32_t v) { KOVA_INVALIDATE_TWICE(motion_y_, v) }
void TKovaControl::SetPosZoomed(bool v) { KOVA_INVALIDATE_TWICE(pos_zoomed_, v) }

void TKovaControl::SetOffsetX(int32_t v) {
  KOVA_INVALIDATE_TWICE(offset_x_, v)
  PositionChanged();
}

void TKovaControl::SetOffsetY(int32_t v) {
  KOVA_INVALIDATE_TWICE(offset_y_, v)
  PositionChanged();
}

void TKovaControl::SetClipLeft(int32_t v) {
  KOVA_INVALIDATE_TWICE(clip_left_, v)
  ClipChanged();
}
void TKovaControl::SetClipTop(int32_t v) {
  KOVA_INVALIDATE_TWICE(clip_top_, v)
  ClipChanged();
}
void TKovaControl::SetClipWidth(int32_t v) {
  KOVA_INVALIDATE_TWICE(clip_width_, v)
  ClipChanged();
}
void TKovaControl::SetClipHeight(int32_t v) {
  KOVA_INVALIDATE_TWICE(clip_height_, v)
  ClipChanged();
}
#undef KOVA_INVALIDATE_TWICE

void TKovaControl::SetColor(int32_t v) {
  if (v == color_) return;
  color_ = v;
  Invalidate();
}

void TKovaControl::SetIgnoreMouse(uint8_t v) {
  if (v == ignore_mouse_) return;
  ignore_mouse_ = v;
  NoteHitChange();
}

void TKovaControl::SetFramed(bool v) {
  if (v == framed_) return;
  framed_ = v;
  Invalidate();
}

void TKovaControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  Invalidate();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Invalidate();
}

bool TKovaControl::SetShape(const TShape& s, bool more) {
  const bool bounds = s.left != left_ || s.top != top_ || s.width != width_ || s.height != height_;
  const bool clip = s.clip_left != clip_left_ || s.clip_top != clip_top_ || s.clip_width != clip_width_ ||
                    s.clip_height != clip_height_;
  const bool priority = s.priority != Priority();
  if (!more && !bounds && !clip && !priority && s.color == color_) return false;
  // One batch: its first invalidation takes the area before every change, its end the area after.
  BeginUpdate();
  Invalidate();
  left_ = s.left;
  top_ = s.top;
  width_ = s.width;
  height_ = s.height;
  if (priority) SetPriority(s.priority);
  color_ = s.color;
  clip_left_ = s.clip_left;
  clip_top_ = s.clip_top;
  clip_width_ = s.clip_width;
  clip_height_ = s.clip_height;
  if (clip) ClipChanged();
  EndUpdate();
  return true;
}

bool TKovaControl::GetAniPaused() const {
  if (IsInternalName(GetName()) && parent_) return parent_->GetAniPaused();
  return ani_paused_;
}

void TKovaControl::SetHandleKey(bool v) {
  if (v == handle_key_) return;
  handle_key_ = v;
  CountKeyTaker();
  TKovaBaseList* root = Root();
  if (!root) return;
  if ((v && !root->FocusControl()) || (!v && root->FocusControl() == this)) root->RequestFocusRecalc(true);
}

bool TKovaControl::GetPlaying() const {
  return motion_ && !motion_->Ended() && !GetPaused() && !GetAniPaused();
}

// ---- Geometry ----

int32_t TKovaControl::ZoomedOffsetX(bool for_draw) const {
  const int32_t zoom = GetZoomX();
  const int32_t v = zoom != 256 ? ScaleBy(offset_x_, zoom) : offset_x_;
  if (!GetFlipH()) return v;
  return ClampToInt32(int64_t(width_) - (for_draw ? 0 : 1) - v);
}

int32_t TKovaControl::ZoomedOffsetY(bool for_draw) const {
  const int32_t zoom = GetZoomY();
  const int32_t v = zoom != 256 ? ScaleBy(offset_y_, zoom) : offset_y_;
  if (!GetFlipV()) return v;
  return ClampToInt32(int64_t(height_) - (for_draw ? 0 : 1) - v);
}

int32_t TKovaControl::PositionX() const {
  const bool moved = PlacingMotion() != nullptr;
  const int32_t x = (pos_zoomed_ && !moved) ? ScaleBy(left_, GetZoomX()) : left_;
  return moved ? ClampToInt32(int64_t(x) + motion_x_) : x;
}

int32_t TKovaControl::PositionY() const {
  const bool moved = PlacingMotion() != nullptr;
  const int32_t y = (pos_zoomed_ && !moved) ? ScaleBy(top_, GetZoomY()) : top_;
  return moved ? ClampToInt32(int64_t(y) + motion_y_) : y;
}

int32_t TKovaControl::GetDrawLeft() const { return ClampToInt32(int64_t(PositionX()) - ZoomedOffsetX(true)); }
int32_t TKovaControl::GetDrawTop() const { return ClampToInt32(int64_t(PositionY()) - ZoomedOffsetY(true)); }

namespace {

// The position of a zoomed child on its parent's picture grid: d scaled by parent picture width /
// parent width (16.16). False when the grid is undefined (a zero width), so the plain rule holds.
bool GridPosition(int32_t d, int32_t picture_size, int32_t parent_size, int32_t& out) {
  if (picture_size <= 0 || parent_size <= 0) return false;
  const int64_t s = (int64_t(picture_size) << 16) / parent_size;
  if (s <= 0) return false;
  const int64_t n = int64_t(d) * 65536;
  int64_t x = n / s;
  if (n % s > 32767) ++x;
  out = int32_t(std::clamp<int64_t>(x, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  return true;
}

}  // namespace

int32_t TKovaControl::GetScreenLeft() const {
  const int64_t own_x = int64_t(PositionX()) - ZoomedOffsetX(false);
  if (!parent_) return ClampToInt32(own_x);
  const int64_t origin = int64_t(ParentPlace().screen_x) - parent_->GetScrollX();
  TCustomDIBX *own = nullptr, *theirs = nullptr;
  if (pos_zoomed_ && !PlacingMotion() && !parent_->IsBase() && parent_->GetZoomX() == GetZoomX() &&
      (theirs = parent_->GetDIB()) != nullptr && (own = GetDIB()) != nullptr) {
    int64_t d = int64_t(left_) - offset_x_;
    if (GetFlipH()) d = int64_t(theirs->Width()) - d - own->Width();
    int32_t x = 0;
    if (GridPosition(ClampToInt32(d), theirs->Width(), parent_->GetWidth(), x)) return ClampToInt32(origin + x);
  }
  return ClampToInt32(origin + own_x);
}

int32_t TKovaControl::GetScreenTop() const {
  const int64_t own_y = int64_t(PositionY()) - ZoomedOffsetY(false);
  if (!parent_) return ClampToInt32(own_y);
  const int64_t origin = int64_t(ParentPlace().screen_y) - parent_->GetScrollY();
  TCustomDIBX *own = nullptr, *theirs = nullptr;
  if (pos_zoomed_ && !PlacingMotion() && !parent_->IsBase() && parent_->GetZoomY() == GetZoomY() &&
      (theirs = parent_->GetDIB()) != nullptr && (own = GetDIB()) != nullptr) {
    int64_t d = int64_t(top_) - offset_y_;
    if (GetFlipV()) d = int64_t(theirs->Height()) - d - own->Height();
    int32_t y = 0;
    if (GridPosition(ClampToInt32(d), theirs->Height(), parent_->GetHeight(), y)) return ClampToInt32(origin + y);
  }
  return ClampToInt32(origin + own_y);
}

inline uint64_t TKovaControl::PlaceEpoch() const {
  const TKovaBaseList* root = Root();
  return SameRootAsParent(root) ? root->PlacementEpoch() : 0;
}

inline const TKovaControl::TParentPlace& TKovaControl::ParentPlaceAt(uint64_t epoch) const {
  const TParentPlace& place = parent_->children_place_;
  if (epoch != 0 && place.epoch == epoch) {
#ifndef NDEBUG
    // Every change that moves a control with children must move the epoch: a debug build proves
    // the kept place of a top control's children against its answers (one level, so that deep
    // trees are not walked again at every level).
    if (!parent_->parent_ && (place.screen_x != parent_->GetScreenLeft() || place.screen_y != parent_->GetScreenTop() ||
                              place.bounds != parent_->GetBoundsRect())) {
      std::fprintf(stderr, "scene: a control with children moved without NoteHitChange\n");
      std::abort();
    }
#endif
    return place;
  }
  return RefreshParentPlace(epoch);
}

const TKovaControl::TParentPlace& TKovaControl::RefreshParentPlace(uint64_t epoch) const {
  TParentPlace fresh;
  fresh.screen_x = parent_->GetScreenLeft();
  fresh.screen_y = parent_->GetScreenTop();
  fresh.bounds = parent_->GetBoundsRect();
  fresh.epoch = epoch;
  parent_->children_place_ = fresh;
  return parent_->children_place_;
}

const TKovaControl::TParentPlace& TKovaControl::ParentPlace() const { return ParentPlaceAt(PlaceEpoch()); }

TPoint TKovaControl::GetAnchorPos() const {
  TPoint p{PositionX(), PositionY()};
  if (parent_) {
    p.X = ClampToInt32(int64_t(p.X) + parent_->GetScreenLeft() - parent_->GetScrollX());
    p.Y = ClampToInt32(int64_t(p.Y) + parent_->GetScreenTop() - parent_->GetScrollY());
  }
  return p;
}

TPoint TKovaControl::ClientToScreen(TPoint p) const {
  return TPoint{ClampToInt32(int64_t(p.X) + GetScreenLeft()), ClampToInt32(int64_t(p.Y) + GetScreenTop())};
}
TPoint TKovaControl::ScreenToClient(TPoint p) const {
  return TPoint{ClampToInt32(int64_t(p.X) - GetScreenLeft()), ClampToInt32(int64_t(p.Y) - GetScreenTop())};
}

void TKovaControl::PositionChanged() {
  for (TKovaControl* c : Controls()) c->PositionChanged();
}

// ---- Behaviour ----

TKovaControl* TKovaControl::FindKeyControl() {
  const std::vector<TKovaControl*>& children = Controls();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!(*it)->GetVisible()) continue;
    if (TKovaControl* found = (*it)->FindKeyControl()) return found;
  }
  return (GetHandleKey() && !GetPaused()) ? this : nullptr;
}

TKovaControl* TKovaControl::HitTest(TPoint point, uint32_t mask) {
  if (!GetVisible() || !PointInRect(point, GetBoundsRect())) return nullptr;
  const uint8_t ignore = GetIgnoreMouse();
  TKovaControl* candidate = (ignore < 32 && (mask >> ignore) & 1u) ? this : nullptr;
  const std::vector<TKovaControl*>& children = Controls();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (TKovaControl* hit = (*it)->HitTest(point, mask)) return hit;
  }
  return candidate;
}

bool TKovaControl::PlainInvalidArea(TRect& r, TKovaBase*& base) {
  // This class's own visibility (VisibleInTree) and layer: a kind of plain geometry keeps them.
  // The root is asked once for the tree generation and the placement epoch.
  if (!visible_ || !parent_) return false;
  const TKovaBaseList* root = Root();
  const bool same_root = SameRootAsParent(root);
  const uint64_t generation = same_root ? root->TreeGeneration() : 0;
  bool visible;
  if (generation == 0) {
    visible = parent_->GetVisible();
  } else {
    if (shown_at_ != generation) {
      shown_ = parent_->GetVisible();
      shown_at_ = generation;
    }
    visible = shown_;
  }
#ifndef NDEBUG
  if (visible != GetVisible() || (visible && parent_->GetBase() != GetBase())) {
    std::fprintf(stderr, "scene: a kind of plain geometry answers its own\n");
    std::abort();
  }
#endif
  if (!visible) return false;
  base = parent_->GetBase();
  if (!base) return false;
  const TParentPlace& place = ParentPlaceAt(same_root ? root->PlacementEpoch() : 0);
  // GetBoundsRect and GetClipRect with zoom 256, no flips and no picture (so no picture grid).
  const bool moved = PlacingMotion() != nullptr;
  int64_t x = moved ? ClampToInt32(int64_t(left_) + motion_x_) : left_;
  int64_t y = moved ? ClampToInt32(int64_t(top_) + motion_y_) : top_;
  x += int64_t(place.screen_x) - offset_x_ - parent_->GetScrollX();
  y += int64_t(place.screen_y) - offset_y_ - parent_->GetScrollY();
  const int32_t sx = ClampToInt32(x), sy = ClampToInt32(y);
  const TRect bounds{sx, sy, ClampToInt32(int64_t(sx) + width_), ClampToInt32(int64_t(sy) + height_)};
  TRect clip;
  if (clip_width_ > 0 && clip_height_ > 0) {
    const int32_t cx = ClampToInt32(int64_t(sx) + clip_left_), cy = ClampToInt32(int64_t(sy) + clip_top_);
    clip = TRect{cx, cy, ClampToInt32(int64_t(cx) + clip_width_), ClampToInt32(int64_t(cy) + clip_height_)};
  }
#ifndef NDEBUG
  if (bounds != GetBoundsRect() || clip != GetClipRect()) {
    std::fprintf(stderr, "scene: a kind of plain geometry answers its own\n");
    std::abort();
  }
#endif
  r = IntersectRects(bounds, place.bounds);
  if (IsRectEmpty(r)) return false;
  return IsRectEmpty(clip) || ClipRect(r, clip);
}

bool TKovaControl::InvalidArea(TRect& r, TKovaBase*& base) {
  if (plain_geometry_) return PlainInvalidArea(r, base);
  if (!GetVisible()) return false;
  base = GetBase();
  if (!base) return false;
  r = GetBoundsRect();
  if (parent_) {
    r = IntersectRects(r, ParentPlace().bounds);
    if (IsRectEmpty(r)) return false;
  }
  const TRect clip = GetClipRect();
  return IsRectEmpty(clip) || ClipRect(r, clip);
}

void TKovaControl::InvalidateNow() {
  TRect r;
  TKovaBase* base = nullptr;
  if (!InvalidArea(r, base)) return;
  InvalidateParent(r);
  base->InvalidateRect(r);
}

void TKovaControl::Invalidate() {
  NoteHitChange();
  if (batch_depth_ == 0) {
    InvalidateNow();
  } else if (!batch_pending_) {
    // The first change of the batch: the area before it is the one to redraw at the end.
    TakeBatchArea(std::exchange(batch_kept_, false));
  }
}

void TKovaControl::TakeBatchArea(bool kept) {
  batch_pending_ = true;
  if (kept) {
    batch_area_ = area_memo_.area;
    batch_base_ = area_memo_.shown ? area_memo_.base : nullptr;
#ifndef NDEBUG
    TRect r;
    TKovaBase* base = nullptr;
    const bool shown = InvalidArea(r, base);
    if (shown != area_memo_.shown || (shown && (r != batch_area_ || base != batch_base_))) {
      std::fprintf(stderr, "scene: a control changed without NoteHitChange\n");
      std::abort();
    }
#endif
  } else if (!InvalidArea(batch_area_, batch_base_)) {
    batch_base_ = nullptr;
  }
}

inline bool TKovaControl::AreaKept() const {
  const uint64_t epoch = area_memo_.epoch;
  return epoch != 0 && area_memo_.changes == changes_ && epoch == PlaceEpoch();
}

void TKovaControl::BeginKeptUpdate() {
  if (batch_depth_++ != 0) return;
  batch_kept_ = AreaKept();
}

bool TKovaControl::SetShapeKept(const TShape& s, bool more) {
  const bool clip = s.clip_left != clip_left_ || s.clip_top != clip_top_ || s.clip_width != clip_width_ ||
                    s.clip_height != clip_height_;
  const bool priority = s.priority != Priority();
  if (batch_depth_ != 0 || clip || priority) {
    BeginKeptUpdate();
    const bool changed = SetShape(s, more);
    EndUpdate();
    return changed;
  }
  // In no batch, with only the bounds and the colour to change: the batch's steps in place. Left
  // unchanged, the control keeps no batch (what BeginKeptUpdate found is read in a batch only).
  const bool bounds = s.left != left_ || s.top != top_ || s.width != width_ || s.height != height_;
  if (!more && !bounds && s.color == color_) return false;
  const bool kept = AreaKept();
  NoteHitChange();
  TakeBatchArea(kept);
  left_ = s.left;
  top_ = s.top;
  width_ = s.width;
  height_ = s.height;
  color_ = s.color;
  EndBatch();
  return true;
}

void TKovaControl::FlushBatch() {
  batch_kept_ = false;
  if (!batch_pending_) return;
  batch_pending_ = false;
  TKovaBase* base = std::exchange(batch_base_, nullptr);
  if (!base) return;
  InvalidateParent(batch_area_);
  base->InvalidateRect(batch_area_);
}

void TKovaControl::EndBatch() {
  batch_pending_ = false;
  TKovaBase* old_base = std::exchange(batch_base_, nullptr);
  TRect r;
  TKovaBase* base = nullptr;
  const bool shown = plain_geometry_ ? PlainInvalidArea(r, base) : InvalidArea(r, base);
  // A shown area was just worked out from the parent's place of the epoch now standing (a place
  // kept from an earlier epoch only makes the memo one that is never taken).
  area_memo_ = TAreaMemo{shown && parent_ ? parent_->children_place_.epoch : PlaceEpoch(), changes_, shown, r, base};
  // An area unchanged (only the look changed) is redrawn once: a second time adds nothing.
  if (old_base && !(shown && base == old_base && r == batch_area_)) {
    // A control of plain geometry right on its layer: no one above it but the layer hears of its
    // areas, and the layer takes both at once.
    if (shown && base == old_base && plain_geometry_ && parent_ == base && !parent_->parent_) {
      base->InvalidateRects(batch_area_, r);
      return;
    }
    InvalidateParent(batch_area_);
    old_base->InvalidateRect(batch_area_);
  }
  if (shown) {
    InvalidateParent(r);
    base->InvalidateRect(r);
  }
}

void TKovaControl::DrawChildren() {
  TCustomDIBX* target = GetTargetDIB();
  if (!target) return;
  const TRect saved = target->ClipRect;
  // A surface that passes its drawing on to another (a wave) has no bounds of its own in the
  // coordinates drawn in: its clip alone limits the children.
  const TRect c = target->BaseSurface() == target ? IntersectRects(target->GetClipRect(), target->BoundsRect())
                                                  : target->GetClipRect();
  const TRect r = IntersectRects(GetBoundsRect(), c);
  if (!IsRectEmpty(r)) {
    // Children may be re-sorted or re-parented by what they draw: walk a copy.
    const std::vector<TKovaControl*> children = Controls();
    DrawChildrenIn(*target, r, children);
  }
  target->ClipRect = saved;
  if (framed_ && GetCompoType() != KT_VIDEO) {
    TKovaBaseList* root = Root();
    TCustomDIBX* pattern = root ? root->PatternSurface() : nullptr;
    const TRect frame = IntersectRects(GetBoundsRect(), c);
    if (pattern && !IsRectEmpty(frame)) target->FramePattern(frame, 2, *pattern, TRect{}, 0, 0, 0);
  }
}

void TKovaControl::DrawChildrenIn(TCustomDIBX& target, const TRect& area, const std::vector<TKovaControl*>& children) {
  for (TKovaControl* child : children) DrawChild(target, area, *child);
}

void TKovaControl::DrawChild(TCustomDIBX& target, const TRect& r, TKovaControl& child) {
  if (!child.GetVisible()) return;
  TRect area = r;
  const TRect clip = child.GetClipRect();
  // A child's own clip rectangle also crops what it draws, not only whether it is drawn.
  if (!IsRectEmpty(clip) && !ClipRect(area, clip)) return;
  target.ResetClipRect();
  target.AddClipRect(area);
  child.Draw();
  target.ResetClipRect();
}

void TKovaControl::Draw() { DrawChildren(); }

bool TKovaControl::Update() {
  TKovaBaseList* root = Root();
  if (motion_ && motion_->Step(root ? root->FrameDelta() : 0)) {
    if (GetAutoScrap()) return true;
    const std::string handler = GetOnPlayEnd();
    if (!handler.empty()) QueueEvent(handler, PR_ONPLAYEND);
  }
  return false;
}

namespace {

bool MayQueueKey(TKovaControl& c, const std::string& handler, bool queued) {
  return !handler.empty() && !c.GetPaused() && !queued && !c.IsBase() && !c.GetEventLock();
}

}  // namespace

void TKovaControl::KeyDown(int32_t) {
  const std::string& handler = Names().on_key_down;
  if (MayQueueKey(*this, handler, EventQueued(PR_ONKEYDOWN))) QueueEvent(handler, PR_ONKEYDOWN);
}

void TKovaControl::KeyUp(int32_t) {
  const std::string& handler = Names().on_key_up;
  if (MayQueueKey(*this, handler, EventQueued(PR_ONKEYUP))) QueueEvent(handler, PR_ONKEYUP);
}

void TKovaControl::KeyRepeat(int32_t) {
  const std::string& handler = Names().on_key_repeat;
  if (MayQueueKey(*this, handler, EventQueued(PR_ONKEYREPEAT))) {
    QueueEvent(handler, PR_ONKEYREPEAT);
  }
}

void TKovaControl::LoadMotion(const std::string& name) {
  auto motion = std::make_unique<TKovaMotion>(*this);
  motion->LoadFile(name);
  motion_ = std::move(motion);
  NoteHitChange();
  UpdateNeedChanged();
}

void TKovaControl::RestartMotion() {
  if (motion_) motion_->Restart();
}

void TKovaControl::FreeMotion() {
  motion_.reset();
  NoteHitChange();
  UpdateNeedChanged();
}

void TKovaControl::GroupSetFlags(int32_t group, bool flag) {
  if (group == 0) return;
  for (TKovaControl* c : std::vector<TKovaControl*>(Controls())) {
    if (c->GetGroupIndex() == group) c->GroupSetFlag(flag);
  }
}

void TKovaControl::GroupSelect(TKovaControl* control, int32_t group) {
  if (group == 0) return;
  std::vector<TKovaControl*> members;
  for (TKovaControl* c : Controls()) {
    if (c->GetGroupIndex() == group) members.push_back(c);
  }
  if (members.empty()) return;
  TKovaControl* chosen = nullptr;
  const bool given_member = std::find(members.begin(), members.end(), control) != members.end();
  if (given_member && control->GetSelected()) {
    chosen = control;
  } else {
    for (TKovaControl* m : members) {
      if (m->GetSelected()) {
        chosen = m;
        break;
      }
    }
  }
  if (!chosen && control && !control->GetAllowAllUp()) chosen = members.front();
  for (TKovaControl* m : members) {
    const bool want = m == chosen;
    if (m->GetSelected() != want) m->GroupSetDown(want);
  }
}

// ---- Save form ----

template <class IO, class R>
void TKovaControl::Transfer(IO& io, R& r) {
  for (auto* v : {&r.left_, &r.top_, &r.width_, &r.height_, &r.offset_x_, &r.offset_y_}) io.Int(*v);
  io.Bool(r.pos_zoomed_);
  if (io.Since(104)) {
    for (auto* v : {&r.clip_left_, &r.clip_top_, &r.clip_width_, &r.clip_height_}) io.Int(*v);
    io.Bool(r.ani_paused_);
  }
  io.Bool(r.visible_);
  io.Int(r.color_);
  for (auto* v : {&r.aux_rect_.Left, &r.aux_rect_.Top, &r.aux_rect_.Right, &r.aux_rect_.Bottom}) io.Int(*v);
  io.Byte(r.ignore_mouse_);
  auto& n = [&r]() -> auto& {
    if constexpr (IO::kLoading) {
      r.names_.reset();
      return r.MakeNames();
    } else {
      return r.Names();
    }
  }();
  io.Str(n.cursor);
  io.Str(n.on_mouse_move);
  if (io.Since(102)) io.Str(n.on_mouse_in);
  for (auto* s : {&n.on_mouse_out, &n.on_lbtn_down, &n.on_lbtn_up, &n.on_rbtn_down, &n.on_rbtn_up, &n.on_wheel_down,
                  &n.on_wheel_up}) {
    io.Str(*s);
  }
  if (io.Since(118)) {
    io.Bool(r.handle_key_);
    for (auto* s : {&n.on_key_down, &n.on_key_up, &n.on_key_repeat, &n.on_focus_in, &n.on_focus_out}) io.Str(*s);
  }
  if constexpr (IO::kLoading) {
    // A control loaded without any keeps no names.
    if (n.Empty()) r.names_.reset();
  }
  r.TransferChildren(io);
}

void TKovaControl::SaveToStream(TStream& stream) const {
  TKovaComponent::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaControl::LoadFromStream(TStream& stream, int32_t version) {
  TKovaComponent::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  CountKeyTaker();
  TreeChanged();
}

// The children: a count, then the code and record of each.
int64_t TKovaControl::LeastChildBytes(int32_t version) const {
  TRecordSizer io(version);
  const uint8_t code = 0;
  io.Byte(code);
  Transfer(io, *this);
  return LeastObjectBytes(version) + io.Bytes();
}

void TKovaControl::TransferChildren(TRecordSizer& io) const { io.Count(0, 0); }

void TKovaControl::TransferChildren(TRecordSaver& io) const {
  std::vector<const TKovaControl*> saved;
  for (const TKovaControl* c : Controls()) {
    if (!c->IsPendingDeleteSelf() && c->GetCompoType() != KT_NONE && !IsInternalName(c->GetName())) saved.push_back(c);
  }
  io.Count(int32_t(saved.size()), LeastChildBytes(io.Version()));
  for (const TKovaControl* c : saved) {
    io.Byte(c->GetCompoType());
    io.Versioned(*c);
  }
}

void TKovaControl::TransferChildren(TRecordLoader& io) {
  TKovaBaseList* root = Root();
  int32_t depth = 0;
  for (const TKovaControl* p = parent_; p; p = p->parent_) ++depth;
  int32_t count = 0;
  io.Count(count, LeastChildBytes(io.Version()));
  if (count == 0) return;
  if (depth >= kMaxTreeDepth || !root) Raise<EReadError>(TMsg::StreamReadError);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t code = 0;
    io.Byte(code);
    TKovaObject* made = root->CreateComponent(code);
    TKovaControl* child = made ? made->AsControl() : nullptr;
    if (!child) {
      if (made) root->DeleteComponent(made);
      Raise<EReadError>(TMsg::StreamReadError);
    }
    child->SetParent(this);
    io.Versioned(*child);
  }
  SortControls();
}

}  // namespace kova
