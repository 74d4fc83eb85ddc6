// TKovaControl: where the control stands on its parent and on the screen, and the parent's place
// its children read, kept while nothing moves.
#include "components/scene/kova_control.h"

#include <algorithm>
#include <limits>

#include "components/scene/control/control_place.h"
#include "graphics/surfaces/dibx.h"

namespace kova {
namespace {

// Zoom is in 256ths, so 256 leaves a value as it is. The product is taken in 64 bits and the
// division truncates toward zero: 10 at zoom 384 gives 15, and -3 at zoom 128 gives -1.
int32_t ScaleBy(int32_t v, int32_t zoom) { return int32_t(int64_t(v) * zoom / 256); }

}  // namespace

// With a horizontal flip the zoomed offset is mirrored across the width. Drawing uses width - v,
// while screen and hit placement use width - 1 - v. For width 100 and offset 10 that gives 90 and
// 89.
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

// Under a placing motion, left_ is moved by the motion and is never zoomed. Otherwise pos_zoomed_
// scales left_ by the horizontal zoom.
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

// The drawing origin takes the for_draw form of the flipped offset, so it can stand one pixel
// right of GetScreenLeft's.
int32_t TKovaControl::GetDrawLeft() const { return ClampToInt32(int64_t(PositionX()) - ZoomedOffsetX(true)); }
int32_t TKovaControl::GetDrawTop() const { return ClampToInt32(int64_t(PositionY()) - ZoomedOffsetY(true)); }

namespace {

// The position of a zoomed child on its parent's picture grid: d scaled by parent picture width /
// parent width (16.16). False when the grid is undefined (a zero width), so the plain rule holds.
bool GridPosition(int32_t d, int32_t picture_size, int32_t parent_size, int32_t& out) {
  // A ratio that would be zero is also refused (a parent over 65536 times wider than the picture),
  // and the caller then keeps the plain rule.
  if (picture_size <= 0 || parent_size <= 0) return false;
  const int64_t s = (int64_t(picture_size) << 16) / parent_size;
  if (s <= 0) return false;
  const int64_t n = int64_t(d) * 65536;
  int64_t x = n / s;
  // A remainder above 32767 adds one; a negative d leaves a negative remainder, so it is only
  // truncated. With picture 200, parent 100 and d 50: s = 131072, x = 25.
  if (n % s > 32767) ++x;
  out = int32_t(std::clamp<int64_t>(x, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  return true;
}

}  // namespace

// The kept parent place less the parent's scroll gives the origin. The grid rule replaces the
// control's own position only with pos_zoomed_, no placing motion, a parent that is no base, equal
// zooms and both pictures present.
int32_t TKovaControl::GetScreenLeft() const {
  const int64_t own_x = int64_t(PositionX()) - ZoomedOffsetX(false);
  if (!parent_) return ClampToInt32(own_x);
  const int64_t origin = int64_t(ParentPlace().screen_x) - parent_->GetScrollX();
  TCustomDIBX *own = nullptr, *theirs = nullptr;
  if (pos_zoomed_ && !PlacingMotion() && !parent_->IsBase() && parent_->GetZoomX() == GetZoomX() &&
      (theirs = parent_->GetDIB()) != nullptr && (own = GetDIB()) != nullptr) {
    int64_t d = int64_t(left_) - offset_x_;
    // A flipped child is mirrored inside the parent's picture: picture width 200, own width 50 and
    // d 30 give 120.
    if (GetFlipH()) d = int64_t(theirs->Width()) - d - own->Width();
    int32_t x = 0;
    if (GridPosition(ClampToInt32(d), theirs->Width(), parent_->GetWidth(), x)) return ClampToInt32(origin + x);
  }
  return ClampToInt32(origin + own_x);
}

// The same rules as GetScreenLeft, on the vertical axis.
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

// The fresh place is stored on the parent, so every sibling that reads at the same epoch shares
// it. Epoch 0 never matches in ParentPlaceAt, so it is recomputed at each call.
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

// The anchor leaves out the offset and asks the parent's screen origin directly rather than the
// kept place.
TPoint TKovaControl::GetAnchorPos() const {
  TPoint p{PositionX(), PositionY()};
  if (parent_) {
    p.X = ClampToInt32(int64_t(p.X) + parent_->GetScreenLeft() - parent_->GetScrollX());
    p.Y = ClampToInt32(int64_t(p.Y) + parent_->GetScreenTop() - parent_->GetScrollY());
  }
  return p;
}

// Both conversions saturate through 64-bit sums instead of wrapping.
TPoint TKovaControl::ClientToScreen(TPoint p) const {
  return TPoint{ClampToInt32(int64_t(p.X) + GetScreenLeft()), ClampToInt32(int64_t(p.Y) + GetScreenTop())};
}
TPoint TKovaControl::ScreenToClient(TPoint p) const {
  return TPoint{ClampToInt32(int64_t(p.X) - GetScreenLeft()), ClampToInt32(int64_t(p.Y) - GetScreenTop())};
}

// Passes the notice down the whole subtree; the control itself does nothing more here.
void TKovaControl::PositionChanged() {
  for (TKovaControl* c : Controls()) c->PositionChanged();
}

}  // namespace kova
