/*
 * The menu's behaviour on top of the list box. Setters redraw or relayout. SetPlayState either
 * opens and closes at once or sets a starting step in menu_state_, and Update then advances that
 * step one frame at a time. Key and mouse handlers select an item, cancel, or ask for a close, and
 * set event_lock_ to block later key selections and close requests. Update returns true only at
 * the closed step, once neither closing event is still queued.
 */
#include "components/widgets/kova_menu.h"

#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"

namespace kova {
namespace {

constexpr int32_t kVkEnter = 13, kVkEscape = 27, kVkSpace = 32;

}  // namespace

TKovaMenu::TKovaMenu(TKovaObject* owner) : TKovaCustomListBox(owner) {
  // AddUnique keeps the menu from being listed twice; the destructor takes it out of the same
  // list.
  if (TKovaBaseList* root = Root()) root->ScrapList().AddUnique(this);
}

TKovaMenu::~TKovaMenu() {
  if (TKovaBaseList* root = Root()) root->ScrapList().Remove(this);
}

// ---- Properties ----

void TKovaMenu::SetFontHoverStyle(TFontStyles v) {
  // A style change alters text widths, so the hover labels are rebuilt and the control laid out
  // again; a hover colour change only needs a redraw.
  if (v.bits == hover_.Style) return;
  hover_.Style = v.bits;
  hover_.Invalidate();
  Relayout();
}

void TKovaMenu::SetFontHoverColor(int32_t v) {
  if (v == hover_.Color) return;
  hover_.Color = v;
  hover_.Invalidate();
  Invalidate();
}

void TKovaMenu::SetHoverColor(int32_t v) {
  if (v == hover_color_) return;
  hover_color_ = v;
  Invalidate();
}

int32_t TKovaMenu::GetOrigHeight() const {
  // During an animation GetHeight is the animated height, so the laid-out height is reported
  // instead.
  return play_state_ == kOpening || play_state_ == kClosing ? full_height_ : GetHeight();
}

void TKovaMenu::QueueIfSet(const std::string& handler, uint8_t code) {
  if (!handler.empty()) QueueEvent(handler, code);
}

void TKovaMenu::TakeFocus() {
  TKovaBaseList* root = Root();
  if (root && GetVisible() && !GetPaused() && GetHandleKey()) root->SetFocusControl(this);
}

void TKovaMenu::GiveUpFocus() {
  TKovaBaseList* root = Root();
  if (!root || root->FocusControl() != this) return;
  root->SetFocusControl(nullptr);
  root->RequestFocusRecalc(true);
}

void TKovaMenu::SetPlayState(int32_t v) {
  // The range check relies on kOpen being the lowest play state and kClosing the highest; any
  // other value is ignored.
  if (v < kOpen || v > kClosing || v == play_state_) return;
  if ((v == kOpening && play_state_ == kOpen) || (v == kClosing && play_state_ == kClosed)) return;
  // A menu already closing (after a selection that closes it, or an animated close) is not
  // closed again: its closing events are queued once.
  if (v == kClosing && menu_state_ >= kStepCloseStart) return;
  play_state_ = v;
  switch (v) {
    case kOpen:
      Layout();
      full_height_ = GetHeight();
      menu_state_ = kStepIdle;
      TakeFocus();
      QueueIfSet(on_opening_, PR_ONOPENING);
      QueueIfSet(on_opened_, PR_ONOPENED);
      break;
    case kOpening:
      menu_state_ = kStepOpenStart;
      TakeFocus();
      break;
    case kClosed:
      SetHeight(0);
      menu_state_ = kStepIdle;
      GiveUpFocus();
      QueueIfSet(on_closing_, PR_ONCLOSING);
      QueueIfSet(on_closed_, PR_ONCLOSED);
      break;
    // kClosing only sets the first closing step; Update then queues the events and shrinks the
    // height.
    default:
      menu_state_ = kStepCloseStart;
      GiveUpFocus();
      break;
  }
  Invalidate();
}

// ---- The opening and closing ----

bool TKovaMenu::Update() {
  TKovaCustomListBox::Update();
  TKovaBaseList* root = Root();
  const int32_t clock = root ? root->GameClock() : 0;
  // Elapsed clock time, computed in 64 bits so the subtraction and the scaling below cannot
  // overflow.
  const int64_t t = int64_t(clock) - anim_start_;
  switch (menu_state_) {
    case kStepCloseRequested:
      // A close asked for by a key or a right click becomes an animated close on the next frame.
      SetPlayState(kClosing);
      break;
    case kStepOpenStart:
      // The full height is measured first and the height then set to 0; the clock is read one
      // frame later, at kStepOpenClock.
      Layout();
      QueueIfSet(on_opening_, PR_ONOPENING);
      full_height_ = GetHeight();
      SetHeight(0);
      menu_state_ = kStepOpenClock;
      break;
    case kStepOpenClock:
      anim_start_ = clock;
      menu_state_ = kStepOpening;
      break;
    case kStepOpening:
      if (delay_ > 0 && t < delay_) {
        // Linear growth: a full height of 200, a delay of 500 and t of 125 give 200 * 125 / 500 =
        // 50. A delay of 0 or less opens at once.
        SetHeight(int32_t(int64_t(full_height_) * t / delay_));
      } else {
        SetHeight(full_height_);
        menu_state_ = kStepIdle;
        QueueIfSet(on_opened_, PR_ONOPENED);
      }
      break;
    case kStepCloseStart:
      event_lock_ = true;
      anim_start_ = clock;
      QueueIfSet(on_closing_, PR_ONCLOSING);
      menu_state_ = kStepClosing;
      break;
    case kStepClosing:
      event_lock_ = true;
      if (delay_ > 0 && t < delay_) {
        // The mirror of the opening: the same numbers give 200 - 50 = 150.
        SetHeight(int32_t(full_height_ - int64_t(full_height_) * t / delay_));
      } else {
        QueueIfSet(on_closed_, PR_ONCLOSED);
        menu_state_ = kStepClosed;
      }
      break;
    // The close after a selection queues both closing events in one frame, with no animation.
    case kStepCloseNow:
      event_lock_ = true;
      QueueIfSet(on_closing_, PR_ONCLOSING);
      QueueIfSet(on_closed_, PR_ONCLOSED);
      menu_state_ = kStepCloseNext;
      break;
    case kStepCloseNext:
      menu_state_ = kStepClosed;
      break;
    case kStepClosed:
      // The menu only reports itself done after both closing events have left the queue, so their
      // handlers run first.
      return !EventQueued(PR_ONCLOSING) && !EventQueued(PR_ONCLOSED);
    default:
      break;
  }
  return false;
}

// ---- Input ----

TKovaControl* TKovaMenu::FindKeyControl() {
  if (!KeySearchEntersChildren()) return nullptr;
  return TKovaCustomListBox::FindKeyControl();
}

void TKovaMenu::SelectItem() {
  // Only an existing hovered item is taken; with auto scrap, the lock and an immediate close
  // follow the selection.
  if (!HoverIsItem()) return;
  TKovaCustomListBox::SelectItem();
  if (auto_scrap_) {
    event_lock_ = true;
    menu_state_ = kStepCloseNow;
  }
}

void TKovaMenu::KeyRepeat(int32_t key) {
  // A closed or closing menu drops keys before the list box's own key handling runs.
  if (play_state_ == kClosed || play_state_ == kClosing) return;
  TKovaBaseList* root = Root();
  if (root) {
    // Enter or Space selects the hovered item unless the lock is set; Escape asks for a close only
    // when right-click scrap is on.
    if ((root->GetKeyRepeat(kVkEnter) || root->GetKeyRepeat(kVkSpace)) && HoverIndex() >= 0 && !event_lock_) {
      SelectItem();
    }
    if (root->GetKeyRepeat(kVkEscape) && rclick_scrap_ && play_state_ != kClosed && !event_lock_) {
      menu_state_ = kStepCloseRequested;
    }
  }
  TKovaCustomListBox::KeyRepeat(key);
}

void TKovaMenu::Cancel() {
  SetSelection(std::string(), -1);
  SetPlayState(kClosing);
}

void TKovaMenu::MouseRDown() {
  // With right-click scrap on, the right button cancels the menu and clears the base's RightClick
  // flag instead of reaching the list box.
  if (!GetPaused() && rclick_scrap_) {
    Cancel();
    if (TKovaBase* base = GetBase()) base->RightClick = false;
    return;
  }
  TKovaCustomListBox::MouseRDown();
}

bool TKovaMenu::ItemHitTest(TPoint) {
  const uint8_t ignore = GetIgnoreMouse();
  // Only ignore-mouse values 0 and 3 let the click through; the lock makes every later click
  // return false.
  if (event_lock_ || (ignore != 0 && ignore != 3)) return false;
  event_lock_ = true;
  menu_state_ = kStepCloseRequested;
  return true;
}

// ---- Save form ----

template <class IO, class R>
void TKovaMenu::Transfer(IO& io, R& r) {
  io.Int(r.delay_);
  // On load the hover colour goes through its setter so that the control redraws.
  io.Int(r.hover_color_, [&](auto v) { r.SetHoverColor(v); });
  io.Bool(r.auto_scrap_);
  io.Bool(r.rclick_scrap_);
  // The play state is stored as one byte; on load, a value above kClosing becomes kClosed.
  io.Byte(uint8_t(r.play_state_), [&](auto v) { r.play_state_ = v <= kClosing ? int32_t(v) : int32_t(kClosed); });
  for (auto* s : {&r.on_opening_, &r.on_opened_, &r.on_closing_, &r.on_closed_}) io.Str(*s);
}

void TKovaMenu::SaveToStream(TStream& stream) const {
  TKovaCustomListBox::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaMenu::LoadFromStream(TStream& stream, int32_t version) {
  TKovaCustomListBox::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // The height the record holds is the one shown; the laid-out height is what the animations aim
  // at. An open menu shows its laid-out height.
  const int32_t shown = GetHeight();
  Layout();
  full_height_ = GetHeight();
  if (play_state_ != kOpen) SetHeight(shown);
  TKovaBaseList* root = Root();
  // Animation timing restarts from the current clock, because the saved start belongs to an
  // earlier clock.
  anim_start_ = root ? root->GameClock() : 0;
}

}  // namespace kova
