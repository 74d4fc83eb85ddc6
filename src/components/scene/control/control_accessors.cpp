// TKovaControl: the accessors of its fields (a setter acts only when the value differs) and the
// handler names and cursor, kept apart until the first is set.
#include "components/scene/kova_control.h"

#include <memory>
#include <string>

#include "components/scene/kova_base_list.h"
#include "components/scene/kova_motion.h"

namespace kova {

// One empty TNames instance shared by the class.
const TKovaControl::TNames TKovaControl::kNoNames;

bool TKovaControl::TNames::Empty() const {
  // Empty only when all fifteen strings, the handler names and the cursor, are empty.
  for (const std::string* s : {&on_mouse_move, &on_mouse_in, &on_mouse_out, &on_lbtn_down, &on_lbtn_up, &on_rbtn_down,
                               &on_rbtn_up, &on_wheel_down, &on_wheel_up, &cursor, &on_key_down, &on_key_up,
                               &on_key_repeat, &on_focus_in, &on_focus_out}) {
    if (!s->empty()) return false;
  }
  return true;
}

TKovaControl::TNames& TKovaControl::MakeNames() {
  // Made on the first call; later calls return the same object.
  if (!names_) names_ = std::make_unique<TNames>();
  return *names_;
}

// Leaves the setter at once when the value is equal. Otherwise it invalidates the old area,
// assigns, and invalidates the new one, so both where the control was and where it is are redrawn.
// Statements after it run only on a change.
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

// Size and motion setters redraw only: they report no position change.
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
  // Clip setters report the change through ClipChanged after redrawing.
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
  // A new colour leaves the area as it was, so one invalidation covers it.
  Invalidate();
}

void TKovaControl::SetIgnoreMouse(uint8_t v) {
  if (v == ignore_mouse_) return;
  ignore_mouse_ = v;
  // The mouse flag changes hits, not drawing, so it notes a hit change and does not invalidate.
  NoteHitChange();
}

void TKovaControl::SetFramed(bool v) {
  if (v == framed_) return;
  framed_ = v;
  Invalidate();
}

// Redraws old and new areas but, unlike SetLeft and SetTop, neither clears motion nor reports a
// position change.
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
  // With `more` false and nothing differing, nothing is done and false is returned; `more` forces
  // the batch even then.
  if (!more && !bounds && !clip && !priority && s.color == color_) return false;
  // One batch: its first invalidation takes the area before every change, its end the area after.
  BeginUpdate();
  Invalidate();
  left_ = s.left;
  top_ = s.top;
  width_ = s.width;
  height_ = s.height;
  // The priority setter is called only when the priority differs, and ClipChanged only when a clip
  // field differs.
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
  // A control with an internal name and a parent reports the parent's pause state, up the chain.
  if (IsInternalName(GetName()) && parent_) return parent_->GetAniPaused();
  return ani_paused_;
}

void TKovaControl::SetHandleKey(bool v) {
  if (v == handle_key_) return;
  handle_key_ = v;
  // The key taker count is updated before the focus is weighed.
  CountKeyTaker();
  TKovaBaseList* root = Root();
  if (!root) return;
  // A focus recalculation is asked for when the control starts taking keys and nothing has focus,
  // or stops while it holds focus.
  if ((v && !root->FocusControl()) || (!v && root->FocusControl() == this)) root->RequestFocusRecalc(true);
}

bool TKovaControl::GetPlaying() const {
  // Playing needs a motion that has not ended and neither kind of pause.
  return motion_ && !motion_->Ended() && !GetPaused() && !GetAniPaused();
}

}  // namespace kova
