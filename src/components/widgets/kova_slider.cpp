/*
 * Draws and drives a slider or scroll bar made of three pictures: a track of two halves, a thumb
 * strip of three state cells and a button strip of six cells. The picture setters acquire images
 * from the root's image cache and derive the part sizes. CalcLayout sizes the control from them,
 * and ValueToThumb turns the clamped value into a pixel offset that the rectangle, hit-test and
 * drawing methods all read. Mouse input runs a small state machine (idle, dragging, a held button,
 * a held page side), and MouseCancel counts down by the frame delta to repeat held buttons and
 * pages. The scroll bar keeps its thumb inside the track and pages by the large change.
 */
#include "components/widgets/kova_slider.h"

#include <algorithm>
#include <cmath>

#include "components/host/image_cache.h"
#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "core/sjis/utils.h"
#include "core/streams/array_string.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "graphics/surfaces/dibx.h"

namespace kova {
namespace {

constexpr int32_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
// Index of a part in sources_, and the part argument of SetPicture.
enum : int32_t { kTrack = 0, kThumb = 1, kButtons = 2 };

// Rounds to the nearest integer, ties to even, kept inside int32.
int64_t RoundEven(double v) {
  // For example, 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(v);
  return int64_t(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
}

// The rectangle of `w` x `h` at (left, top), its sides held to the 32-bit range (a slider may lie
// anywhere, of any size).
TRect RectAt(int64_t left, int64_t top, int64_t w, int64_t h) {
  return TRect{ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + w), ClampToInt32(top + h)};
}

int32_t FloorMod(int32_t a, int32_t m) {
  // C++ % keeps the dividend's sign: -3 % 4 is -3, while FloorMod(-3, 4) gives 1.
  const int32_t r = a % m;
  return r < 0 ? r + m : r;
}

// The first frame of a held picture, nullptr without one.
const TWexaItemFrame* FirstFrame(const TWexaItem* item) {
  return item && item->GetFrameCount() > 0 ? &item->Frame(0) : nullptr;
}

// True when the picture has no alpha mask, or its mask is at least half opaque at (x, y).
bool MaskLets(const TWexaItem* item, int32_t x, int32_t y) {
  const TWexaItemFrame* frame = FirstFrame(item);
  const TDIBX* mask = frame ? frame->Mask() : nullptr;
  return !mask || mask->GetPixel(x, y) >= 128;
}

}  // namespace

TKovaSlider::TKovaSlider(TKovaObject* owner) : TKovaSlider(owner, false) {}

// scroll_bar_ is fixed here and selects the thumb-inside-track geometry used throughout.
TKovaSlider::TKovaSlider(TKovaObject* owner, bool scroll_bar) : TKovaControl(owner), scroll_bar_(scroll_bar) {}

TKovaSlider::~TKovaSlider() {
  // Invalidated first so the area the control covered gets repainted, then each held picture is
  // released.
  Invalidate();
  if (track_item_) track_item_->Release(&track_item_);
  if (thumb_item_) thumb_item_->Release(&thumb_item_);
  if (button_item_) button_item_->Release(&button_item_);
}

// ---- Properties ----

int32_t TKovaSlider::Clamp(int64_t v) const { return int32_t(std::max<int64_t>(min_, std::min<int64_t>(max_, v))); }

// value_ may lie outside the range because SetValue stores any int. Clamping on read means
// widening the range can bring back an earlier out-of-range value.
int32_t TKovaSlider::GetValue() const { return Clamp(value_); }

void TKovaSlider::SetPicture(int32_t part, const std::string& name) {
  // Part 0 is the track, 1 the thumb, and any other value the buttons.
  TWexaItem** field = part == kTrack ? &track_item_ : part == kThumb ? &thumb_item_ : &button_item_;
  TPartSize& size = part == kTrack ? track_ : part == kThumb ? thumb_ : button_;
  sources_[size_t(part)] = name;
  // Invalidated before the sizes change so the old area is repainted.
  Invalidate();
  if (*field) (*field)->Release(field);
  *field = nullptr;
  // Reset first so an empty name or a failed acquire leaves the part at 0 x 0.
  size = TPartSize{};
  TKovaBaseList* root = Root();
  TWexaCollection* cache = root ? root->ImageCache() : nullptr;
  // Without a root container or image cache, or with an empty name, the part stays empty.
  if (!name.empty() && cache) {
    try {
      *field = cache->Acquire(field, name, false, false);
    } catch (...) {
      // A damaged picture leaves the part empty and the control laid out without it.
      if (part == kTrack) UpdateTrackSize();
      CalcLayout();
      throw;
    }
  }
  // The thumb picture holds three equal cells (thumb_state_ 0, 1 = under the pointer, 2 = held),
  // so a 90-pixel-wide picture gives 30-pixel cells. The button picture holds six: cells 0-2 for
  // button 0 and 3-5 for button 1.
  if (*field && part == kThumb) thumb_ = TPartSize{(*field)->Width / 3, (*field)->Height};
  if (*field && part == kButtons) button_ = TPartSize{(*field)->Width / 6, (*field)->Height};
  if (part == kTrack) UpdateTrackSize();
  CalcLayout();
}

void TKovaSlider::SetSource(const std::string& v) {
  // Compared with the stored name, so the same name again does not reacquire the picture.
  if (v != sources_[kTrack]) SetPicture(kTrack, v);
}

void TKovaSlider::SetThumbSource(const std::string& v) {
  if (v != sources_[kThumb]) SetPicture(kThumb, v);
}

void TKovaSlider::SetButtonSource(const std::string& v) {
  if (v != sources_[kButtons]) SetPicture(kButtons, v);
}

void TKovaSlider::SetMin(int32_t v) {
  if (v == min_) return;
  min_ = v;
  // The thumb shows only over a range: it may come or go where it stands.
  Invalidate();
  ValueToThumb();
}

void TKovaSlider::SetMax(int32_t v) {
  if (v == max_) return;
  max_ = v;
  Invalidate();
  ValueToThumb();
}

// Stored unclamped; GetValue and ValueToThumb clamp it.
void TKovaSlider::SetValue(int32_t v) {
  value_ = v;
  ValueToThumb();
}

void TKovaSlider::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

void TKovaSlider::SetOrientation(uint8_t v) {
  if (v == orientation_) return;
  // Invalidated both before and after the change, covering the old and the new area.
  Invalidate();
  orientation_ = v;
  UpdateTrackSize();
  CalcLayout();
  Invalidate();
}

void TKovaSlider::SetBarSize(int32_t v) {
  if (v == bar_size_) return;
  bar_size_ = v;
  UpdateTrackSize();
  CalcLayout();
}

// ---- Geometry ----

void TKovaSlider::UpdateTrackSize() {
  // The track picture holds two halves side by side, hence the halved width. A positive bar size
  // replaces the track's extent along the slider, capped at kMaxBarSize.
  track_ = track_item_ ? TPartSize{track_item_->Width / 2, track_item_->Height} : TPartSize{};
  if (bar_size_ > 0) (Vertical() ? track_.cy : track_.cx) = std::min(bar_size_, kMaxBarSize);
}

void TKovaSlider::CalcLayout() {
  // A missing or zero-sized track collapses the control to 0 x 0.
  if (track_.cx < 1 || track_.cy < 1) {
    SetWidth(0);
    SetHeight(0);
  } else {
    // Parts of any size: the sums are kept inside int32.
    auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); };
    // Across is the largest of the three parts. Along is the track plus both buttons, plus a whole
    // thumb for a slider, whose thumb centre runs the full track and so overhangs by half a thumb
    // at each end. Example: track 100, buttons 16, thumb 20 gives 152 for a slider and 132 for a
    // scroll bar.
    const int64_t across = std::max({Vertical() ? track_.cx : track_.cy, Vertical() ? thumb_.cx : thumb_.cy,
                                     Vertical() ? button_.cx : button_.cy});
    int64_t along = int64_t(TrackLength()) + 2 * int64_t(Vertical() ? button_.cy : button_.cx);
    if (!scroll_bar_) along += ThumbLength();
    SetWidth(fit(Vertical() ? across : along));
    SetHeight(fit(Vertical() ? along : across));
  }
  // Last, since the thumb offset depends on the track length just set.
  ValueToThumb();
}

void TKovaSlider::ValueToThumb() {
  // 64-bit so max - min cannot overflow. An empty or inverted range puts the thumb at 0.
  const int64_t range = int64_t(max_) - min_;
  int32_t pos = 0;
  if (range > 0) {
    const int32_t length = std::max(0, scroll_bar_ ? TrackLength() - ThumbLength() : TrackLength());
    // Example: min 0, max 10, value 5 on a slider track of 100 gives 50. A scroll bar with track
    // 100 and thumb 20 moves over 80 and gives 40.
    pos = int32_t(RoundEven(double(int64_t(GetValue()) - min_) / double(range) * length));
  }
  if (pos == thumb_pos_) return;
  // Invalidated at the old position, then at the new one.
  Invalidate();
  thumb_pos_ = pos;
  Invalidate();
}

TRect TKovaSlider::GetTrackRect() const {
  const int64_t x = GetScreenLeft(), y = GetScreenTop();
  if (Vertical()) {
    // A slider's track is inset by half a thumb so the thumb centre can reach both ends.
    return RectAt(x + (int64_t(GetWidth()) - track_.cx) / 2, y + button_.cy + (scroll_bar_ ? 0 : thumb_.cy / 2),
                  track_.cx, track_.cy);
  }
  return RectAt(x + button_.cx + (scroll_bar_ ? 0 : thumb_.cx / 2), y + (int64_t(GetHeight()) - track_.cy) / 2,
                track_.cx, track_.cy);
}

TRect TKovaSlider::GetThumbRect() const {
  const int64_t x = GetScreenLeft(), y = GetScreenTop();
  if (Vertical()) {
    return RectAt(x + (int64_t(GetWidth()) - thumb_.cx) / 2,
                  y + button_.cy + (scroll_bar_ ? int64_t(thumb_pos_) : int64_t(track_.cy) - thumb_pos_), thumb_.cx,
                  thumb_.cy);
  }
  return RectAt(x + button_.cx + thumb_pos_, y + (int64_t(GetHeight()) - thumb_.cy) / 2, thumb_.cx, thumb_.cy);
}

TRect TKovaSlider::GetButtonRect(int32_t i) const {
  const int64_t x = GetScreenLeft(), y = GetScreenTop();
  if (Vertical()) {
    // Button 0 sits at the top or left end, button 1 at the bottom or right end.
    return RectAt(x + (int64_t(GetWidth()) - button_.cx) / 2, i == 0 ? y : y + GetHeight() - button_.cy, button_.cx,
                  button_.cy);
  }
  return RectAt(i == 0 ? x : x + GetWidth() - button_.cx, y + (int64_t(GetHeight()) - button_.cy) / 2, button_.cx,
                button_.cy);
}

// ---- Hit tests ----

bool TKovaSlider::OverTrack(TPoint p) const {
  const TRect r = GetTrackRect();
  if (!PointInRect(p, r)) return false;
  const TWexaItemFrame* frame = FirstFrame(track_item_);
  if (!frame || !frame->Mask()) return true;
  // The track picture's pixel drawn under the pointer: the half and the tiling of DrawTrack (the
  // scroll bar's track as drawn when not held).
  const int32_t half = track_item_->Width / 2, h = track_item_->Height;
  if (half < 1 || h < 1) return false;
  const int32_t dx = p.X - r.Left, dy = p.Y - r.Top;
  // Tiling starts at the track's top-left, so the source pixel is the offset modulo the half's
  // size.
  int32_t sx = dx % half, sy = dy % h;
  bool filled = false;
  if (!scroll_bar_) {
    if (Vertical()) {
      // The vertical slider's track tiles up from its bottom end, hence the shift by the track
      // length. FloorMod handles the negative difference, which gives the same phase for both
      // pieces that DrawTrack draws.
      sy = FloorMod(dy - track_.cy, h);
      // Rows at or below track length minus thumb_pos_ are the filled piece and come from the
      // right half.
      filled = dy >= track_.cy - thumb_pos_;
    } else {
      filled = dx < thumb_pos_;
    }
  }
  return MaskLets(track_item_, sx + (filled ? half : 0), sy);
}

bool TKovaSlider::OverThumb(TPoint p) const {
  const TRect r = GetThumbRect();
  if (!PointInRect(p, r)) return false;
  // The mask is tested only when capture_mask_ is set, and always against cell 0 whatever the
  // thumb's state.
  return !capture_mask_ || MaskLets(thumb_item_, p.X - r.Left, p.Y - r.Top);
}

bool TKovaSlider::OverButton(int32_t i, TPoint p) const {
  const TRect r = GetButtonRect(i);
  if (!PointInRect(p, r)) return false;
  // Shifted by three cells for button 1, so the test reads that button's first cell.
  return MaskLets(button_item_, p.X - r.Left + i * 3 * button_.cx, p.Y - r.Top);
}

// ---- Input ----

TPoint TKovaSlider::Pointer() {
  TKovaBase* base = GetBase();
  // Without a base the pointer counts as a default point.
  return base ? base->MousePos() : TPoint{};
}

int32_t TKovaSlider::Step(int32_t i) const {
  const int32_t up = IsVertical() ? -1 : 1;
  // Step(0) is -1 and Step(1) is +1, swapped when IsVertical() holds.
  return i == 0 ? -up : up;
}

int32_t TKovaSlider::DragValue(TPoint p) const {
  const TRect track = GetTrackRect();
  const int64_t range = int64_t(max_) - min_;
  // The pointer's distance along the track from its start, less the point inside the thumb where
  // the grab happened.
  int64_t d = int64_t(Along(p)) - AlongStart(track) - drag_offset_;
  int32_t length = TrackLength();
  if (scroll_bar_) {
    length -= ThumbLength();
  } else if (Vertical()) {
    // Counted from the bottom row, which gives d = 0.
    d = int64_t(track_.cy) - 1 - d;
  }
  // A track without length (or a scroll bar's thumb as long as its track) leaves the value.
  if (length <= 0) return GetValue();
  // Example: min 0, max 100, track length 200, d 50 gives 25. A pointer past either end is clamped
  // into the range.
  return Clamp(int64_t(min_) + RoundEven(double(range) / double(length) * double(d)));
}

void TKovaSlider::ChangeValue(int32_t v) {
  // An unchanged value queues no event. The event's one parameter is the clamped new value.
  if (v == GetValue()) return;
  SetValue(v);
  if (on_notify_.empty()) return;
  TArrayString params;
  params.Add(std::to_string(GetValue()));
  QueueEvent(on_notify_, PR_ONNOTIFY, &params);
}

void TKovaSlider::SetThumbState(int32_t s) {
  if (s == thumb_state_) return;
  thumb_state_ = s;
  Invalidate();
}

void TKovaSlider::SetButtonState(int32_t i, int32_t s) {
  if (s == button_state_[size_t(i)]) return;
  button_state_[size_t(i)] = s;
  Invalidate();
}

void TKovaSlider::SetPageLit(bool v) {
  if (v == page_lit_) return;
  page_lit_ = v;
  Invalidate();
}

void TKovaSlider::UpdateHover(TPoint p) {
  // With no range, while paused, or under ignore-mouse mode 1, nothing shows as hovered.
  const bool live = HasRange() && !paused_ && GetIgnoreMouse() != 1;
  SetThumbState(live && OverThumb(p) ? 1 : 0);
  for (int32_t i = 0; i < 2; ++i) SetButtonState(i, live && OverButton(i, p) ? 1 : 0);
}

void TKovaSlider::MouseMove() {
  const TPoint p = Pointer();
  if (mouse_state_ == kIdle) {
    UpdateHover(p);
  } else if (mouse_state_ == kDragging) {
    ChangeValue(DragValue(p));
  }
  TKovaControl::MouseMove();
}

void TKovaSlider::MouseOut(TKovaControl* next) {
  // Cleared only while idle, so a held thumb or button keeps its look when the pointer leaves
  // during a press.
  if (mouse_state_ == kIdle) {
    SetThumbState(0);
    SetButtonState(0, 0);
    SetButtonState(1, 0);
  }
  TKovaControl::MouseOut(next);
}

void TKovaSlider::MouseLDown() {
  TKovaControl::MouseLDown();
  const uint8_t ignore = GetIgnoreMouse();
  // Ignore-mouse modes other than 0 and 4 block pressing.
  if (mouse_state_ != kIdle || (ignore != 0 && ignore != 4) || !HasRange()) return;
  TKovaBase* base = GetBase();
  auto capture = [base] {
    if (!base) return;
    base->ButtonBits |= 4;
    base->LeftClick = false;
  };
  const TPoint p = Pointer();
  // The hover states left by the last move choose the pressed part. A press with no hover set
  // reaches only the track test.
  if (thumb_state_ == 1) {
    if (!on_hold_.empty()) QueueEvent(on_hold_, PR_ONHOLD);
    capture();
    const TRect thumb = GetThumbRect();
    // A slider's grab is measured from the thumb's centre, matching the inset track start in
    // DragValue, so the press leaves the thumb where it is.
    drag_offset_ = Along(p) - AlongStart(thumb) - (scroll_bar_ ? 0 : ThumbLength() / 2);
    SetThumbState(2);
    mouse_state_ = kDragging;
    return;
  }
  for (int32_t i = 0; i < 2; ++i) {
    if (button_state_[size_t(i)] != 1) continue;
    // One small change at once; MouseCancel repeats it after kRepeatDelay.
    ChangeValue(Clamp(int64_t(GetValue()) + int64_t(Step(i)) * small_change_));
    capture();
    SetButtonState(i, 2);
    repeat_left_ = kRepeatDelay;
    mouse_state_ = kButton0Held + i;
    return;
  }
  if (!OverTrack(p)) return;
  if (scroll_bar_) {
    SetPageLit(true);
    repeat_left_ = kRepeatDelay;
    // The side is chosen by the pointer against the thumb's leading edge.
    mouse_state_ = Along(p) < AlongStart(GetThumbRect()) ? kPageBefore : kPageAfter;
    const int64_t page = mouse_state_ == kPageBefore ? -int64_t(large_change_) : int64_t(large_change_);
    ChangeValue(Clamp(GetValue() + page));
  } else {
    if (!on_hold_.empty()) QueueEvent(on_hold_, PR_ONHOLD);
    SetThumbState(2);
    mouse_state_ = kDragging;
    // A slider track press moves the thumb centre to the pointer and goes on as a drag.
    drag_offset_ = 0;
    ChangeValue(DragValue(p));
  }
  capture();
}

void TKovaSlider::MouseCancel() {
  // Only held-button and page states repeat; idle and dragging return at once.
  if (mouse_state_ < kButton0Held) return;
  TKovaBaseList* root = Root();
  repeat_left_ -= root ? root->FrameDelta() : 0;
  // Leftover time carries over. With 20 left and a 30 ms frame the counter reaches -10, one repeat
  // fires, and the next wait is the interval minus 10.
  if (repeat_left_ >= 1) return;
  repeat_left_ += kRepeatInterval;
  const TPoint p = Pointer();
  if (mouse_state_ <= kButton1Held) {
    const int32_t i = mouse_state_ - kButton0Held;
    const bool over = OverButton(i, p);
    // A button repeats only while the pointer is over it; off it, it shows normal but stays held.
    SetButtonState(i, over ? 2 : 0);
    if (over) ChangeValue(Clamp(int64_t(GetValue()) + int64_t(Step(i)) * small_change_));
    return;
  }
  // The held track pages towards the pointer until the thumb reaches it.
  const TRect thumb = GetThumbRect();
  const bool before = mouse_state_ == kPageBefore;
  // Paging stops, and the lit side goes dark, once the thumb covers the pointer.
  const bool paging = OverTrack(p) && (before ? Along(p) < AlongStart(thumb) : Along(p) >= AlongEnd(thumb));
  if (paging) ChangeValue(Clamp(int64_t(GetValue()) + (before ? -int64_t(large_change_) : int64_t(large_change_))));
  SetPageLit(paging);
}

void TKovaSlider::MouseLUp() {
  TKovaControl::MouseLUp();
  if (mouse_state_ == kIdle) return;
  const bool dragged = mouse_state_ == kDragging;
  mouse_state_ = kIdle;
  // Only a drag's end raises the release event. Hover is then recomputed from where the pointer
  // now is.
  if (dragged && !on_release_.empty()) QueueEvent(on_release_, PR_ONRELEASE);
  SetPageLit(false);
  UpdateHover(Pointer());
}

void TKovaSlider::KeyRepeat(int32_t key) {
  if (TKovaBaseList* root = Root()) {
    int32_t raise = kVkRight, lower = kVkLeft;
    // A vertical scroll bar's value grows downward, so Down raises it. Otherwise Up raises when
    // IsVertical() holds.
    if (scroll_bar_ && Vertical()) {
      raise = kVkDown;
      lower = kVkUp;
    } else if (IsVertical()) {
      raise = kVkUp;
      lower = kVkDown;
    }
    // Both keys may act in the same call, and each step stops at the range end.
    if (root->GetKeyRepeat(raise) && GetValue() < max_) {
      ChangeValue(int32_t(std::min<int64_t>(max_, int64_t(GetValue()) + small_change_)));
    }
    if (root->GetKeyRepeat(lower) && GetValue() > min_) {
      ChangeValue(int32_t(std::max<int64_t>(min_, int64_t(GetValue()) - small_change_)));
    }
  }
  TKovaControl::KeyRepeat(key);
}

// ---- Drawing ----

void TKovaSlider::Draw() {
  TCustomDIBX* target = GetTargetDIB();
  // Drawing needs a target, a non-zero size and a track picture; children are drawn in any case.
  if (target && GetWidth() != 0 && GetHeight() != 0 && FirstFrame(track_item_)) {
    const TRect clip = IntersectRects(target->GetClipRect(), target->BoundsRect());
    if (!IsRectEmpty(IntersectRects(GetBoundsRect(), clip))) DrawParts();
  }
  DrawChildren();
}

void TKovaSlider::DrawTrack(TCustomDIBX& target) {
  const TWexaItemFrame& frame = *FirstFrame(track_item_);
  const int32_t half = track_item_->Width / 2, h = track_item_->Height;
  if (half < 1 || h < 1) return;
  const TRect left_half{0, 0, half, h};
  const TRect right_half{half, 0, 2 * half, h};
  const TRect r = GetTrackRect();
  auto tile = [&](const TRect& dest, const TRect& src, int32_t px, int32_t py) {
    if (!IsRectEmpty(dest)) frame.DrawTiled(target, dest, src, px, py, false, false, alpha_);
  };
  if (!scroll_bar_) {
    if (Vertical()) {
      // Anchored at the bottom end: the filled piece below the thumb, the rest above it.
      const int32_t filled = std::clamp(thumb_pos_, 0, track_.cy);
      // Each piece's tiling phase is taken from the bottom end, so the pattern lines up across the
      // split. Example: h 10, track 25, filled 7 gives offsets 3 and 5.
      const int32_t split = r.Bottom - filled;
      tile(TRect{r.Left, split, r.Right, r.Bottom}, right_half, 0, h - filled % h);
      tile(TRect{r.Left, r.Top, r.Right, split}, left_half, 0, h - track_.cy % h);
    } else {
      const int32_t filled = std::clamp(thumb_pos_, 0, track_.cx);
      tile(TRect{r.Left, r.Top, r.Left + filled, r.Bottom}, right_half, 0, 0);
      // The unfilled piece starts tiling at x offset filled, continuing the left piece's pattern.
      tile(TRect{r.Left + filled, r.Top, r.Right, r.Bottom}, left_half, filled, 0);
    }
    return;
  }
  // A scroll bar shows only the plain half unless a page press is held and lit.
  if ((mouse_state_ != kPageBefore && mouse_state_ != kPageAfter) || !page_lit_) {
    tile(r, left_half, 0, 0);
    return;
  }
  // Split at the thumb's centre; the held side lights up; the second piece continues the tiling.
  const TRect thumb = GetThumbRect();
  const bool before = mouse_state_ == kPageBefore;
  if (Vertical()) {
    const int32_t c = std::clamp((thumb.Top + thumb.Bottom) / 2, r.Top, r.Bottom);
    tile(TRect{r.Left, r.Top, r.Right, c}, before ? right_half : left_half, 0, 0);
    // The second piece's tiling is offset by its distance from the track start, continuing the
    // first piece.
    tile(TRect{r.Left, c, r.Right, r.Bottom}, before ? left_half : right_half, 0, c - r.Top);
  } else {
    const int32_t c = std::clamp((thumb.Left + thumb.Right) / 2, r.Left, r.Right);
    tile(TRect{r.Left, r.Top, c, r.Bottom}, before ? right_half : left_half, 0, 0);
    tile(TRect{c, r.Top, r.Right, r.Bottom}, before ? left_half : right_half, c - r.Left, 0);
  }
}

void TKovaSlider::DrawParts() {
  TCustomDIBX* target = GetTargetDIB();
  if (!target || !FirstFrame(track_item_)) return;
  DrawTrack(*target);
  // The thumb is drawn only over a range, and its cell is the state clamped to 0..2.
  if (const TWexaItemFrame* frame = FirstFrame(thumb_item_); frame && thumb_.cx >= 1 && thumb_.cy >= 1 && HasRange()) {
    const TRect r = GetThumbRect();
    const int32_t cell = std::clamp(thumb_state_, 0, 2);
    frame->Draw(*target, r.Left, r.Top, TRect{cell * thumb_.cx, 0, (cell + 1) * thumb_.cx, thumb_.cy}, false, false,
                alpha_);
  }
  if (const TWexaItemFrame* frame = FirstFrame(button_item_); frame && button_.cx >= 1 && button_.cy >= 1) {
    for (int32_t i = 0; i < 2; ++i) {
      const TRect r = GetButtonRect(i);
      const int32_t cell = std::clamp(button_state_[size_t(i)], 0, 2) + 3 * i;
      frame->Draw(*target, r.Left, r.Top, TRect{cell * button_.cx, 0, (cell + 1) * button_.cx, button_.cy}, false,
                  false, alpha_);
    }
  }
}

// ---- Save form ----

template <class IO, class R>
void TKovaSlider::Transfer(IO& io, R& r) {
  // Each picture name comes with its setter, so a name can be applied through SetPicture rather
  // than only stored.
  io.Str(r.sources_[0], [&](auto v) { r.SetSource(v); });
  io.Str(r.sources_[1], [&](auto v) { r.SetThumbSource(v); });
  io.Str(r.sources_[2], [&](auto v) { r.SetButtonSource(v); });
  // Fixed order: min, max, value, small change and alpha, then the paused flag, the orientation
  // byte and four event scripts.
  for (auto* v : {&r.min_, &r.max_, &r.value_, &r.small_change_, &r.alpha_}) io.Int(*v);
  io.Bool(r.paused_);
  io.Byte(r.orientation_);
  for (auto* s : {&r.on_notify_, &r.on_hold_, &r.on_release_, &r.on_idle_}) io.Str(*s);
  // capture_mask_ is present from data version 119 and the bar size from 128; older data keeps the
  // current values.
  if (io.Since(119)) io.Bool(r.capture_mask_);
  if (io.Since(128)) io.Int(r.bar_size_, [&](auto v) { r.SetBarSize(v); });
}

void TKovaSlider::SaveToStream(TStream& stream) const {
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaSlider::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // Recomputed because the loaded orientation and bar size may change the track and the layout.
  UpdateTrackSize();
  CalcLayout();
}

template <class IO, class R>
void TKovaScrollbar::Transfer(IO& io, R& r) {
  // The scroll bar's page step follows the slider's whole record.
  io.Int(r.large_change_);
}

void TKovaScrollbar::SaveToStream(TStream& stream) const {
  TKovaSlider::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaScrollbar::LoadFromStream(TStream& stream, int32_t version) {
  TKovaSlider::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
}

}  // namespace kova
