// TKovaControl's behaviour: the key search, the hit test, invalidation and batched changes,
// drawing, the update, the key handlers, the motion and the button groups.
#include "components/scene/kova_control.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "components/scene/child_index.h"
#include "components/scene/control/control_place.h"
#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_motion.h"
#include "core/sjis/utils.h"
#include "core/vocabulary.h"
#include "graphics/surfaces/dibx.h"

namespace kova {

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
  std::vector<TKovaControl*> reached;
  const TRect spot{point.X, point.Y, ClampToInt32(int64_t(point.X) + 1), ClampToInt32(int64_t(point.Y) + 1)};
  if (children.size() >= TChildIndex::kIndexFrom && IndexedChildren(spot, reached)) {
    for (auto it = reached.rbegin(); it != reached.rend(); ++it) {
      if (TKovaControl* hit = (*it)->HitTest(point, mask)) return hit;
    }
    return candidate;
  }
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (TKovaControl* hit = (*it)->HitTest(point, mask)) return hit;
  }
  return candidate;
}

bool TKovaControl::IndexRect(TRect& r) const {
  if (!plain_geometry_) return false;
  // As PlainInvalidArea places the control, less the parent's origin.
  constexpr int64_t kFar = int64_t(1) << 29;
  const bool moved = PlacingMotion() != nullptr;
  const int64_t x = int64_t(moved ? ClampToInt32(int64_t(left_) + motion_x_) : left_) - offset_x_;
  const int64_t y = int64_t(moved ? ClampToInt32(int64_t(top_) + motion_y_) : top_) - offset_y_;
  const int64_t right = x + width_, bottom = y + height_;
  for (const int64_t v : {x, y, right, bottom}) {
    if (v < -kFar || v > kFar) return false;
  }
  r = TRect{int32_t(x), int32_t(y), int32_t(right), int32_t(bottom)};
  return true;
}

bool TKovaControl::IndexedChildren(const TRect& area, std::vector<TKovaControl*>& out) {
  if (!children_) return false;
  const std::vector<TKovaControl*>& list = Controls();
  TChildren& k = *children_;
  if (!k.index) {
    if (list.size() < TChildIndex::kIndexFrom) return false;
    k.index = std::make_unique<TChildIndex>(list);
  }
  // The children's rectangles are kept from the parent's origin: the area is brought there.
  constexpr int64_t kFar = int64_t(1) << 29;
  const int64_t ox = int64_t(GetScreenLeft()) - GetScrollX(), oy = int64_t(GetScreenTop()) - GetScrollY();
  if (ox < -kFar || ox > kFar || oy < -kFar || oy > kFar) return false;
  const auto inside = [kFar](int64_t v) { return int32_t(std::clamp(v, -2 * kFar, 2 * kFar)); };
  const TRect local{inside(area.Left - ox), inside(area.Top - oy), inside(area.Right - ox), inside(area.Bottom - oy)};
  if (!k.index->Query(local, out)) return false;
#ifndef NDEBUG
  // Every change of a child's place must reach NoteHitChange: a debug build proves the index's
  // answer against the walk. A child it leaves out is hidden or lies outside the area.
  for (TKovaControl* child : list) {
    if (std::find(out.begin(), out.end(), child) != out.end()) continue;
    TRect r;
    if (!child->GetVisible()) continue;
    if (!child->IndexRect(r) || (r.Left < local.Right && local.Left < r.Right && r.Top < local.Bottom && local.Top < r.Bottom)) {
      std::fprintf(stderr, "scene: a child moved without NoteHitChange\n");
      std::abort();
    }
  }
#endif
  return true;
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
    // Children may be re-sorted or re-parented by what they draw: walk a copy, of those that reach
    // the area when the index of many children answers.
    std::vector<TKovaControl*> reached;
    if (Controls().size() >= TChildIndex::kIndexFrom && IndexedChildren(r, reached)) {
      DrawChildrenIn(*target, r, reached);
    } else {
      const std::vector<TKovaControl*> children = Controls();
      DrawChildrenIn(*target, r, children);
    }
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

}  // namespace kova
