/*
 * Runs the button's state machine over four picture states. The normal state uses the control's
 * own list and motion; hover, pressed and clicked have their own source, list and optional motion
 * in slots 0 to 2. Mouse and key handlers move between states through SetStateIndex. Click either
 * toggles the group selection or enters the clicked state. Update steps the current motion or
 * picture list; when a clicked play ends, it enters the state remembered in pending_, or reports
 * the button done when auto-scrap is set.
 */
#include "components/widgets/kova_button.h"

#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_motion.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "core/vocabulary.h"

namespace kova {

TKovaButton::TKovaButton(TKovaObject* owner) : TKovaImages(owner, 4) {}

TKovaButton::~TKovaButton() {
  Invalidate();
  SetDIB(nullptr);
  SetSubDIB(nullptr);
  for (auto& m : motions_) m.reset();
}

uint8_t TKovaButton::GetCompoType() const { return KT_BUTTON; }

TKovaMotion* TKovaButton::StateMotion(int32_t state) const {
  if (state == kNormal) return TKovaImages::GetMotion();
  // States 1..3 map to motion slots 0..2; any other value has no motion.
  return state >= kHover && state <= kClicked ? motions_[size_t(state - 1)].get() : nullptr;
}

TKovaMotion* TKovaButton::GetMotion() const { return StateMotion(state_); }

void TKovaButton::SetStateIndex(int32_t s) {
  // Any request during the clicked state is deferred, even one for normal. After the play, Update
  // sets state_ to -1 and then asks for it.
  if (state_ == kClicked) {
    pending_ = s;
    return;
  }
  if (s == state_) return;
  // A hover, pressed or clicked state with no pictures and no motion is refused, and so are values
  // above 3 or below 0; the button keeps its state.
  if (s >= kHover && (s > kClicked || (!StateMotion(s) && List(s).Count() == 0))) return;
  if (s < kNormal) return;
  Invalidate();
  state_ = s;
  // Entering clicked resets the pending state, so only requests made during the play count.
  if (s == kClicked) pending_ = kNormal;
  // The first picture of the new state shows (a state with only a motion keeps the picture shown).
  index_ = -1;
  remaining_ = 0;
  if (TKovaMotion* m = StateMotion(s)) {
    m->Restart();
  } else {
    SetIndex(0);
  }
  Invalidate();
}

void TKovaButton::SetStateSource(int32_t state, const std::string& v) {
  // Only hover, pressed or clicked are passed: state - 1 indexes the three slots.
  std::string& source = sources_[size_t(state - 1)];
  if (v == source) return;
  source = v;
  // A state on screen drops its shown surfaces before its list is cleared, so nothing drawn refers
  // to the old pictures.
  const bool shown = state_ == state;
  if (shown) {
    Invalidate();
    index_ = -1;
    SetDIB(nullptr);
    SetSubDIB(nullptr);
  }
  TKovaImageList& list = List(state);
  list.Clear();
  motions_[size_t(state - 1)].reset();
  // The old pictures and motion are cleared whatever the new name, so a name with another
  // extension leaves the state empty; SetStateIndex will then refuse it.
  if (HasExtension(v, ".wxa")) {
    TKovaBaseList* root = Root();
    // Each list holds its picture in the cache under its own name: two states showing the same
    // picture must not release each other's hold.
    if (TWexaCollection* cache = root ? root->ImageCache() : nullptr) list.Load(*cache, &list, v, false);
  } else if (HasExtension(v, ".kmt")) {
    auto motion = std::make_unique<TKovaMotion>(*this);
    motion->LoadFile(v);
    motions_[size_t(state - 1)] = std::move(motion);
  }
  if (shown && list.Count() > 0) SetIndex(0);
}

void TKovaButton::GroupUpdate() {
  if (group_index_ == 0) return;
  if (TKovaControl* parent = GetParent()) parent->GroupSelect(this, group_index_);
}

void TKovaButton::SetGroupIndex(int32_t v) {
  if (v == group_index_) return;
  group_index_ = v;
  GroupUpdate();
}

void TKovaButton::SetSelected(bool v) {
  if (v == selected_) return;
  // A button outside a group cannot be selected, but it can always be deselected.
  if (v && group_index_ == 0) return;
  selected_ = v;
  SetStateIndex(v ? kPressed : kNormal);
  GroupUpdate();
}

void TKovaButton::SetAllowAllUp(bool v) {
  allow_all_up_ = v;
  TKovaControl* parent = GetParent();
  if (!parent) return;
  parent->GroupSetFlags(group_index_, v);
  GroupUpdate();
}

void TKovaButton::GroupSetDown(bool v) {
  selected_ = v;
  // Called by the group for a member; it does not notify the group again, so selections do not
  // echo back and forth.
  SetStateIndex(v ? kPressed : kNormal);
}

void TKovaButton::SetPaused(bool v) {
  TKovaImages::SetPaused(v);
  // Unpausing asks for the normal state, which is deferred while the clicked state plays.
  if (!v) SetStateIndex(kNormal);
}

bool TKovaButton::PointerOnSelf() {
  TKovaBase* base = GetBase();
  return base && base->HitTest(base->MousePos(), kMaskLeftPress) == this;
}

void TKovaButton::MouseLDown() {
  const uint8_t ignore = GetIgnoreMouse();
  // Any ignore-mouse mode other than 0 or 4 hands the press to the image set.
  if (ignore != 0 && ignore != 4) {
    TKovaImages::MouseLDown();
    return;
  }
  TKovaBase* base = GetBase();
  if (!GetPaused() && state_ != kClicked) {
    // A paused button, or one playing its clicked state, takes no press, but the base's LeftClick
    // is cleared in every case that reaches here.
    if (base) base->ButtonBits |= 4;
    SetStateIndex(kPressed);
    tracking_ = 1;
  }
  if (base) base->LeftClick = false;
}

void TKovaButton::MouseMove() {
  if (tracking_ == 0) {
    if (!GetPaused() && !selected_) {
      SetStateIndex(kHover);
    } else {
      SetStateIndex(selected_ ? kPressed : kNormal);
    }
    TKovaImages::MouseMove();
  } else if (tracking_ == 1) {
    // While tracking, a selected member stays pressed; any other button shows pressed only while
    // the pointer is over it.
    SetStateIndex(selected_ || PointerOnSelf() ? kPressed : kNormal);
  }
}

void TKovaButton::MouseOut(TKovaControl* next) {
  if (state_ != kClicked) SetStateIndex(selected_ ? kPressed : kNormal);
  TKovaImages::MouseOut(next);
}

void TKovaButton::MouseLUp() {
  if (tracking_ == 1 && PointerOnSelf()) {
    Click();
    // Click may have marked the button done (-1); returning keeps that mark for Update.
    if (tracking_ == -1) return;
  }
  tracking_ = 0;
  // Group members keep the state their selection gave them, and a clicked play is not cut short.
  if (group_index_ == 0 && state_ != kClicked) SetStateIndex(kNormal);
}

void TKovaButton::KeyRepeat(int32_t key) {
  TKovaBaseList* root = Root();
  // A repeat of Enter (13) or space (32) clicks, whichever key this call reports.
  if (root && (root->GetKeyRepeat(13) || root->GetKeyRepeat(32))) Click();
  TKovaImages::KeyRepeat(key);
}

void TKovaButton::Click() {
  if (!on_notify_.empty()) QueueEvent(on_notify_, PR_ONNOTIFY);
  if (group_index_ != 0) {
    // Without allow-all-up, clicking a selected member does not release it; its notify event is
    // still queued.
    if (!allow_all_up_ && selected_) return;
    SetSelected(!selected_);
    return;
  }
  SetStateIndex(kClicked);
  // If the clicked state could not be entered and auto-scrap is set, the button is done at once.
  if (state_ != kClicked && GetAutoScrap()) tracking_ = -1;
}

bool TKovaButton::Update() {
  // A done button returns true at every update.
  if (tracking_ == -1) return true;
  if (GetReanchor()) {
    SetReanchor(false);
    Invalidate();
    RecalcHorz();
    RecalcVert();
    Invalidate();
  }
  TKovaBaseList* root = Root();
  const int32_t delta = root ? root->FrameDelta() : 0;
  bool ended = false;
  if (TKovaMotion* m = GetMotion()) {
    ended = m->Step(delta);
  } else if (ValidIndex(index_) && GetVisible() && !GetPaused() && !GetAniPaused()) {
    remaining_ -= delta;
    // One update may pass several pictures when delta exceeds their time. At the last picture, a
    // clicked play ends; any other state wraps to the first picture.
    while (remaining_ < 1) {
      TKovaImageList* list = GetStateImage();
      const int32_t last = list->Count() - 1;
      if (index_ < last) {
        if (list->Count() < 3) remaining_ = 0;
        SetIndex(index_ + 1);
        continue;
      }
      ended = state_ == kClicked;
      if (!ended) {
        remaining_ = 0;
        SetIndex(0);
      }
      break;
    }
  }
  if (!ended) return false;
  if (GetAutoScrap()) return true;
  const std::string handler = GetOnPlayEnd();
  if (!handler.empty()) QueueEvent(handler, PR_ONPLAYEND);
  const int32_t next = pending_;
  // Clearing state_ stops SetStateIndex from deferring, and makes it treat even the normal state
  // as a change.
  state_ = -1;
  SetStateIndex(next);
  // A pending state that cannot be entered (no pictures, no motion) leaves the button normal.
  if (state_ == -1) SetStateIndex(kNormal);
  return false;
}

template <class IO, class R>
void TKovaButton::Transfer(IO& io, R& r) {
  // The selection is kept aside so that loading can apply it through SetSelected after everything
  // else.
  bool selected = r.selected_;
  // Loaded sources go through the setters, which load the state's pictures or motion.
  io.Str(r.sources_[0], [&](auto v) { r.SetHoverSource(v); });
  io.Str(r.sources_[1], [&](auto v) { r.SetPressedSource(v); });
  io.Int(r.group_index_);
  io.Bool(selected);
  io.Bool(r.allow_all_up_);
  io.Str(r.on_notify_);
  if (io.Since(104)) {
    io.Str(r.on_idle_);
    io.Str(r.sources_[2], [&](auto v) { r.SetClickedSource(v); });
  }
  if constexpr (IO::kLoading) {
    // The selection goes through its setter, so the button shows pressed and its group agrees.
    r.selected_ = false;
    r.SetSelected(selected);
  }
}

void TKovaButton::SaveToStream(TStream& stream) const {
  TKovaImages::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaButton::LoadFromStream(TStream& stream, int32_t version) {
  TKovaImages::LoadFromStream(stream, version);
  // Loading the sources can reset the shown picture, so the image set's index and time are saved
  // here and restored after the record is read.
  const int32_t saved_index = index_;
  const int32_t saved_remaining = remaining_;
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  tracking_ = 0;
  index_ = -1;
  SetIndex(saved_index);
  remaining_ = saved_remaining;
}

}  // namespace kova
