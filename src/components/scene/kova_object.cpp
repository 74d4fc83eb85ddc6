/*
 * Implements the scene object's shared behaviour: naming and tagging charged against the memory
 * budget, drawing order, rectangles in parent, screen and clip coordinates, the default mouse
 * handlers that queue script events in the root container, and the save record. A new object joins
 * its owner in the constructor; renames and removals report to the root container so its name
 * index and its parent's sort stay current. Transfer is the record's single description, run by
 * the saver, the loader and the sizer.
 */
#include "components/scene/kova_object.h"

#include <string>
#include <utility>

#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "core/sjis/utils.h"
#include "core/streams/array_string.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "core/vocabulary.h"

namespace kova {

TKovaObject::TKovaObject(TKovaObject* owner, TGivenName given)
    : owner_(owner), root_(owner ? owner->AsRoot() : nullptr), name_(std::move(given.name)) {
  // An object without an owner charges no name and joins no child list.
  if (!owner_) return;
  // A name given at creation was checked by whoever made it (TKovaBaseList::RoomForComponent).
  if (root_) text_charge_.SetBudget(root_->Memory());
  // Settled without a check, since the creator already checked the room for this name.
  text_charge_.Settle(NameBytes(name_));
  if (name_.empty() && owner_->GeneratesNames()) {
    // Only a root container owner supplies a generated name; with any other owner the name stays
    // empty.
    if (TKovaBaseList* root = owner_->AsRoot()) name_ = root->UniqueName(owner_, "object");
  }
  owner_->AddChild(this);
}

TKovaObject::~TKovaObject() = default;

// The shared empty string Tag returns while no tag storage exists.
const std::string TKovaObject::kNoTag;

void TKovaObject::SetTag(std::string tag) {
  // The budget is charged first, so a tag that does not fit raises before anything changes.
  text_charge_.Take(NameBytes(name_) + TagBytes(tag));
  if (tag.empty()) {
    // An empty tag frees its string, leaving Tag to answer with kNoTag.
    tag_.reset();
  } else if (tag_) {
    *tag_ = std::move(tag);
  } else {
    tag_ = std::make_unique<std::string>(std::move(tag));
  }
}

void TKovaObject::SetName(const std::string& name) {
  // Renaming to the current name would otherwise find no other holder yet still recharge and
  // re-sort.
  if (name == name_) return;
  // Checked before the other holder loses its name, so a failing name leaves both objects as they
  // were.
  CheckNameRoom(name);
  if (TKovaBaseList* root = Root()) {
    // This object is excluded from the search; the holder found is cleared and scheduled for
    // deletion.
    if (TKovaObject* other = root->FindChildNamed(owner_, name, this)) other->RemoveFromOwner();
  }
  StoreName(name);
}

void TKovaObject::StoreName(std::string name) {
  text_charge_.Take(NameBytes(name) + TagBytes(Tag()));
  // The root's name index is told only once the object is in its list (a nonzero serial).
  TKovaBaseList* root = root_serial_ ? Root() : nullptr;
  SortKeyChanged();
  if (!root) {
    name_ = std::move(name);
    return;
  }
  const std::string old = std::exchange(name_, std::move(name));
  // The old name is passed so the root can drop it from its index.
  root->NameChanged(this, old);
}

void TKovaObject::SortKeyChanged() {
  if (TKovaControl* parent = GetParent()) parent->ChildSortKeyChanged();
}

TCustomDIBX* TKovaObject::GetTargetDIB() {
  TKovaControl* parent = GetParent();
  return parent ? parent->GetTargetDIB() : nullptr;
}

TKovaBase* TKovaObject::GetBase() {
  TKovaControl* parent = GetParent();
  return parent ? parent->GetBase() : nullptr;
}

TRect TKovaObject::GetBoundsRect() const {
  const int32_t x = GetScreenLeft(), y = GetScreenTop();
  // The sums are taken in 64 bits so a large position plus size cannot overflow before clamping.
  return TRect{x, y, ClampToInt32(int64_t(x) + GetWidth()), ClampToInt32(int64_t(y) + GetHeight())};
}

TRect TKovaObject::GetBounds() const {
  const int32_t x = GetLeft(), y = GetTop();
  return TRect{x, y, ClampToInt32(int64_t(x) + GetWidth()), ClampToInt32(int64_t(y) + GetHeight())};
}

TRect TKovaObject::GetClipRect() const {
  const int32_t w = GetClipWidth(), h = GetClipHeight();
  // A nonpositive clip width or height means no clipping, answered by an empty rectangle.
  if (w <= 0 || h <= 0) return TRect{};
  const int32_t x = ClampToInt32(int64_t(GetScreenLeft()) + GetClipLeft());
  const int32_t y = ClampToInt32(int64_t(GetScreenTop()) + GetClipTop());
  return TRect{x, y, ClampToInt32(int64_t(x) + w), ClampToInt32(int64_t(y) + h)};
}

bool TKovaObject::ClipRect(TRect& r, const TRect& clip) {
  // On false, r is left unchanged.
  if (IsRectEmpty(r) || IsRectEmpty(clip) || !RectsOverlap(r, clip)) return false;
  r = IntersectRects(r, clip);
  return true;
}

bool TKovaObject::ClipToBounds(TRect& r) const {
  r = IntersectRects(r, GetBoundsRect());
  return !IsRectEmpty(r);
}

void TKovaObject::InvalidateParent(const TRect& r) {
  if (TKovaControl* parent = GetParent()) parent->InvalidateParent(r);
}

bool TKovaObject::IsOnActiveBase() {
  if (!GetVisible()) return false;
  TKovaBaseList* root = Root();
  TKovaBase* base = GetBase();
  if (!root || !base || base != root->ActiveBase()) return false;
  // An invisible ancestor hides the object even when its own flag is set.
  for (TKovaControl* p = GetParent(); p; p = p->GetParent()) {
    if (!p->GetVisible()) return false;
  }
  return true;
}

void TKovaObject::SetPriority(int32_t v) {
  if (v == priority_) return;
  priority_ = v;
  // A new priority restarts the secondary order, so equal-priority siblings are ordered afresh.
  order_ = 0;
  SortKeyChanged();
  if (TKovaControl* parent = GetParent()) parent->SortControls();
  Invalidate();
}

void TKovaObject::SetOrder(int32_t v) {
  if (v == order_) return;
  order_ = v;
  SortKeyChanged();
  if (TKovaControl* parent = GetParent()) parent->SortControls();
  Invalidate();
}

void TKovaObject::RemoveFromOwner() {
  if (owner_) owner_->ChildRemoved(this);
  // Clearing the name frees it at once, so the object that took it can hold it alone.
  StoreName(std::string());
}

void TKovaObject::UpdateNeedChanged() {
  if (TKovaBaseList* root = Root()) root->UpdateNeedChanged(this);
}

void TKovaObject::PointerParams(TArrayString& params) {
  TKovaBase* base = GetBase();
  const TPoint p = base ? base->MousePos() : TPoint{};
  params.Add(std::to_string(p.X - GetScreenLeft()));
  params.Add(std::to_string(p.Y - GetScreenTop()));
}

void TKovaObject::QueueEvent(const std::string& handler, uint8_t code, const TArrayString* params) {
  if (TKovaBaseList* root = Root()) root->Events().AddEvent(handle_, handler, params, code);
}

bool TKovaObject::EventQueued(uint8_t code) const {
  TKovaBaseList* root = Root();
  return root && root->Events().IndexOfEvent(handle_, code) >= 0;
}

// ---- Default mouse handlers ----

void TKovaObject::MouseLDown() {
  if (GetEventLock()) return;
  const uint8_t ignore = GetIgnoreMouse();
  // Left presses reach objects whose IgnoreMouse is 0 or 4; right presses use 0 or 3.
  const bool takes = ignore == 0 || ignore == 4;
  TKovaBase* base = GetBase();
  // A press while paused, or while the same event is still queued, is not queued again.
  if (takes && !GetPaused() && !EventQueued(PR_ONLBTNDOWN) && !IsBase()) {
    const std::string handler = GetOnLBtnDown();
    if (!handler.empty()) {
      TArrayString params;
      PointerParams(params);
      QueueEvent(handler, PR_ONLBTNDOWN, &params);
    }
    if (base) {
      // The button bit is set and the click cleared even when no handler is set.
      base->ButtonBits |= 4;
      base->LeftClick = false;
    }
  } else if (takes && !IsBase() && base) {
    // A press that was taken but not queued still clears the pending click.
    base->LeftClick = false;
  }
}

void TKovaObject::MouseLUp() {
  if (GetEventLock()) return;
  const std::string handler = GetOnLBtnUp();
  if (!handler.empty()) {
    TArrayString params;
    PointerParams(params);
    QueueEvent(handler, PR_ONLBTNUP, &params);
  }
  // The bit is cleared without the IgnoreMouse test, so a release always ends the press.
  if (TKovaBase* base = GetBase()) base->ButtonBits &= uint8_t(~4u);
}

void TKovaObject::MouseRDown() {
  if (GetEventLock()) return;
  const uint8_t ignore = GetIgnoreMouse();
  const bool takes = ignore == 0 || ignore == 3;
  TKovaBase* base = GetBase();
  if (takes && !GetPaused() && !EventQueued(PR_ONRBTNDOWN) && !IsBase()) {
    const std::string handler = GetOnRBtnDown();
    if (!handler.empty()) {
      TArrayString params;
      PointerParams(params);
      QueueEvent(handler, PR_ONRBTNDOWN, &params);
    }
    if (base) {
      base->ButtonBits |= 8;
      base->RightClick = false;
    }
  } else if (takes && !IsBase() && base) {
    base->RightClick = false;
  }
}

void TKovaObject::MouseRUp() {
  if (GetEventLock()) return;
  const std::string handler = GetOnRBtnUp();
  if (!handler.empty()) {
    TArrayString params;
    PointerParams(params);
    QueueEvent(handler, PR_ONRBTNUP, &params);
  }
  if (TKovaBase* base = GetBase()) base->ButtonBits &= uint8_t(~8u);
}

void TKovaObject::MouseMove() {
  if (GetEventLock()) return;
  const std::string handler = GetOnMouseMove();
  // Moves collapse: while one move event is queued, further moves add none.
  if (handler.empty() || EventQueued(PR_ONMOUSEMOVE)) return;
  TArrayString params;
  PointerParams(params);
  QueueEvent(handler, PR_ONMOUSEMOVE, &params);
}

void TKovaObject::MouseIn(TKovaControl*) {
  if (GetEventLock()) return;
  const std::string handler = GetOnMouseIn();
  if (!handler.empty()) QueueEvent(handler, PR_ONMOUSEIN);
}

void TKovaObject::MouseOut(TKovaControl*) {
  if (GetEventLock()) return;
  const std::string handler = GetOnMouseOut();
  if (!handler.empty()) QueueEvent(handler, PR_ONMOUSEOUT);
}

// ---- Save form ----

template <class IO, class R>
void TKovaObject::Transfer(IO& io, R& r) {
  // Loading stores the name through StoreName, so the budget and the root's index follow it.
  io.Str(r.name_, [&](auto v) { r.StoreName(std::move(v)); });
  io.Int(r.priority_);
  if constexpr (IO::kLoading) {
    // Reset first so that records from versions without these fields load with order 0 and no tag.
    r.order_ = 0;
    r.tag_.reset();
  }
  // A version-110 record, for example, reads the order but not the tag.
  if (io.Since(104)) io.Int(r.order_);
  if (io.Since(120)) io.Str(r.Tag(), [&](auto v) { r.SetTag(std::move(v)); });
}

void TKovaObject::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaObject::LoadFromStream(TStream& stream, int32_t version) {
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // Loading sets the priority directly, bypassing SetPriority, so the parent's next sort must
  // compare this object again.
  SortKeyChanged();
}

int64_t TKovaObject::LeastObjectBytes(int32_t version) const {
  TRecordSizer io(version);
  // The sizer runs the same description, so the byte count cannot drift from what is saved.
  Transfer(io, *this);
  return io.Bytes();
}

// ---- TKovaComponent ----

TKovaComponent::TKovaComponent(TKovaObject* owner, TGivenName given) : TKovaObject(owner, std::move(given)) {}

TKovaComponent::~TKovaComponent() {
  // Handled events are left in place; only those still waiting are removed.
  if (TKovaBaseList* root = Root()) root->Events().RemoveWaiting(Handle());
}

}  // namespace kova
