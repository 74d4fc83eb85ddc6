// TKovaControl (components/scene/kova_control.h), the control itself and its tree: made and
// freed, shown through its ancestors, its parent and children, and the children's drawing order.
#include "components/scene/kova_control.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/scene/child_index.h"
#include "components/scene/component_names.h"
#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_motion.h"
#include "core/errors.h"
#include "core/vocabulary.h"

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

}  // namespace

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
  CheckNameRoom(name);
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
  if (k.index) k.index->Add(c);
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
  if (k.index) k.index->Remove(c);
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
  // The parent's index files the control again before it next answers.
  if (index_entry_ != TChildIndex::kNone) parent_->children_->index->Changed(this);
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
    if (k.index) k.index->Renumber(k.list);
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
    if (k.index) k.index->Inserted(k.list, lo);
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

}  // namespace kova
