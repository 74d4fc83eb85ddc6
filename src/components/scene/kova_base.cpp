#include "components/scene/kova_base.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/scene/kova_base_list.h"
#include "core/sjis/utils.h"
#include "core/streams/array_string.h"
#include "core/vocabulary.h"
#include "graphics/surfaces/dibx.h"
#include "script/variables/param_collection.h"

namespace kova {
namespace {

// The work surface's colour key: red 128, green 0, blue 128.
constexpr int32_t kWorkKeyColor = 0x800080;

}  // namespace

TKovaBase::TKovaBase(TKovaBaseList* root, std::string name) : TKovaControl(nullptr) {
  SetOwnerDirect(root);
  StoreName(std::move(name));
  if (root) {
    surface_ = root->SceneHost().CreateLayerSurface();
    work_surface_ = root->SceneHost().CreateLayerSurface();
  }
}

TKovaBase::~TKovaBase() = default;

TCustomDIBX* TKovaBase::GetTargetDIB() {
  TKovaBaseList* root = Root();
  if (root && root->ActiveBase() == this && root->TransitionKind() == 0) return root->DrawTarget();
  return surface_.get();
}

TCustomDIBX* TKovaBase::GetDIB() const { return const_cast<TKovaBase*>(this)->GetTargetDIB(); }

void TKovaBase::SetWidth(int32_t v) {
  TKovaControl::SetWidth(v);
  ResizeSurfaces();
}

void TKovaBase::SetHeight(int32_t v) {
  TKovaControl::SetHeight(v);
  ResizeSurfaces();
}

bool SceneSurfaceSizeAllowed(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxSceneSide && height <= kMaxSceneSide &&
         int64_t(width) * height <= kMaxScenePixels;
}

void TKovaBase::ResizeSurfaces() {
  TKovaBaseList* root = Root();
  // A size no screen has (a script may set any) leaves the surfaces as they are.
  if (!root || !surface_ || !SceneSurfaceSizeAllowed(GetWidth(), GetHeight())) return;
  const int32_t bits = root->SceneHost().ScreenBitCount();
  if (surface_->Width() != GetWidth() || surface_->Height() != GetHeight() || surface_->BitCount() != bits) {
    surface_->SetSize(GetWidth(), GetHeight(), bits);
  }
  if (work_surface_) {
    work_surface_->SetSize(GetWidth(), GetHeight(), bits);
    work_surface_->TransparentColor = work_surface_->ColorToPixel(kWorkKeyColor);
  }
}

void TKovaBase::FreeDIB() {
  if (surface_) surface_->ReleaseSurface();
  if (work_surface_) work_surface_->ReleaseSurface();
}

void TKovaBase::RecreateDIB() {
  if (surface_) surface_->Clear();
  if (work_surface_) work_surface_->Clear();
  ResizeSurfaces();
  InvalidateAll();
}

bool TKovaBase::Update() { return TKovaControl::Update(); }

void TKovaBase::InvalidateRect(const TRect& r) {
  if (TKovaBaseList* root = Root()) root->NoteHitChange();
  const TRect cut = IntersectRects(r, LayerRect());
  if (!IsRectEmpty(cut)) dirty_.Add(cut);
}

void TKovaBase::InvalidateRects(const TRect& a, const TRect& b) {
  if (TKovaBaseList* root = Root()) root->NoteHitChange();
  const TRect layer = LayerRect();
  const TRect cut_a = IntersectRects(a, layer), cut_b = IntersectRects(b, layer);
  if (IsRectEmpty(cut_a)) {
    if (!IsRectEmpty(cut_b)) dirty_.Add(cut_b);
  } else if (IsRectEmpty(cut_b)) {
    dirty_.Add(cut_a);
  } else {
    dirty_.AddPair(cut_a, cut_b);
  }
}

void TKovaBase::Draw() {
  if (!GetVisible()) return;
  TCustomDIBX* target = GetTargetDIB();
  if (!target || target->IsEmpty()) return;
  const TRect saved = target->ClipRect;
  const int32_t color = GetColor();
  TRect fill_area = GetBoundsRect();
  const TRect own_clip = GetClipRect();
  if (!IsRectEmpty(own_clip)) fill_area = IntersectRects(fill_area, own_clip);
  for (const TRect& rect : dirty_.Items()) {
    const TRect area = IntersectRects(rect, target->BoundsRect());
    if (IsRectEmpty(area)) continue;
    target->ResetClipRect();
    target->AddClipRect(area);
    if (color >= 0) target->FillRect(fill_area, uint32_t(target->ColorToPixel(color)));
    DrawChildren();
  }
  target->ClipRect = saved;
}

void TKovaBase::SetMousePos(TPoint p) {
  mouse_pos_ = p;
  Moved = true;
}

void TKovaBase::UpdateCursor(TKovaControl* hit) {
  TKovaBaseList* root = Root();
  if (!root) return;
  std::string wanted = hit->GetCursorAt(mouse_pos_);
  // Without a cursor of its own, the game's default ("@Cursor").
  if (wanted.empty() && root->Store()) wanted = root->Store()->Globals.Cursor;
  if (!wanted.empty()) cursor_name_ = wanted;
  root->ShowCursor(wanted);
}

TKovaControl* TKovaBase::PointerHit(uint32_t mask) {
  TKovaBaseList* root = Root();
  if (hit_.valid && hit_.epoch == root->HitEpoch() && hit_.point == mouse_pos_ && hit_.mask == mask) {
#ifndef NDEBUG
    // Every change that moves what a point hits must reach NoteHitChange: a debug build proves
    // the kept answer against the walk.
    if (HitTest(mouse_pos_, mask) != hit_.control) {
      std::fprintf(stderr, "scene: a hit test changed without NoteHitChange\n");
      std::abort();
    }
#endif
    return hit_.control;
  }
  TKovaControl* h = HitTest(mouse_pos_, mask);
  // The walk puts children in order first: the answer holds for the epoch after it.
  hit_ = THitMemo{true, root->HitEpoch(), mouse_pos_, mask, h};
  return h;
}

// The pointer's states: a press held by the default press handlers (ButtonBits 4, 8) keeps it on
// the control the press began on until that control has heard the release; a press a kind tracks
// itself (1, 2) keeps it on that kind until the release is answered to it; otherwise it is over
// whatever it hits.
void TKovaBase::MouseStep() {
  TKovaBaseList* root = Root();
  if (!root) return;
  LatchPresses();
  if (RightClick && ScrapTakesRightClick(*root)) RightClick = false;
  TKovaControl* hit = nullptr;
  if (ButtonBits != 0 && Live(hover_)) {
    if (ButtonBits & (4 | 8)) {
      StepCaptured();
      return;
    }
    hit = hover_;
  } else {
    hit = HitAtPointer();
  }
  if (hit) hit = ServeHit(*root, hit);
  MoveHover(hit);
}

bool TKovaBase::Live(const TKovaObject* c) const {
  // Layers count as live hover targets too: they are not in the component list, but a script may
  // give a layer its own mouse handlers.
  const TKovaBaseList* root = Root();
  return c && root && root->HasComponent(c);
}

void TKovaBase::LatchPresses() {
  LeftClick = LeftPress;
  RightClick = RightPress;
  WheelDownClick = WheelDownPress;
  WheelUpClick = WheelUpPress;
  LeftPress = RightPress = WheelDownPress = WheelUpPress = false;
}

bool TKovaBase::ScrapTakesRightClick(TKovaBaseList& root) {
  const std::vector<TKovaObject*>& scrap = root.ScrapList().Slots();
  for (size_t i = 0; i < scrap.size(); ++i) {
    TKovaObject* c = scrap[i];
    if (!Live(c) || !c->GetRClickScrap() || !c->GetVisible() || c->GetBase() != this || c->GetPaused()) continue;
    const uint8_t ignore = c->GetIgnoreMouse();
    if ((ignore == 0 || ignore == 3) && c->ItemHitTest(mouse_pos_)) return true;
  }
  return false;
}

void TKovaBase::StepCaptured() {
  if (ButtonBits & 4) {
    if (!LeftHeld) {
      hover_->MouseLUp();
      ButtonBits &= uint8_t(~4u);
    }
  } else if (!RightHeld) {
    hover_->MouseRUp();
    ButtonBits &= uint8_t(~8u);
  }
  if (Moved && Live(hover_)) hover_->MouseMove();
  if (Live(hover_)) hover_->MouseCancel();
  Moved = false;
}

TKovaControl* TKovaBase::HitAtPointer() {
  const uint32_t mask = LeftClick ? kMaskLeftPress : RightClick ? kMaskRightPress : kMaskOther;
  TKovaControl* hit = PointerHit(mask);
  ButtonBits = 0;
  return hit;
}

namespace {

// Queues the event `code` of `c` when it has a handler, no event of that code of `c` is queued or
// being handled, and its events are not locked; `at_pointer`: with the pointer's place on `c`.
void QueueOnce(TKovaBaseList& root, TKovaControl& c, const std::string& handler, uint8_t code, bool at_pointer) {
  if (handler.empty() || root.Events().IndexOfEvent(c.Handle(), code) >= 0 || c.GetEventLock()) return;
  TArrayString params;
  if (at_pointer) c.PointerParams(params);
  root.Events().AddEvent(c.Handle(), handler, at_pointer ? &params : nullptr, code);
}

}  // namespace

TKovaControl* TKovaBase::ServeHit(TKovaBaseList& root, TKovaControl* hit) {
  UpdateCursor(hit);
  if (LeftClick) {
    hit->MouseLDown();
    if (!Live(hit)) return nullptr;
    if (!hit->GetPaused() && hit->GetHandleKey()) root.SetFocusControl(hit);
  } else if (RightClick) {
    hit->MouseRDown();
    if (!Live(hit)) return nullptr;
  } else if ((ButtonBits & 1) && !LeftHeld) {
    QueueOnce(root, *hit, hit->GetOnLBtnUp(), PR_ONLBTNUP, true);
    ButtonBits = 0;
  } else if ((ButtonBits & 2) && !RightHeld) {
    QueueOnce(root, *hit, hit->GetOnRBtnUp(), PR_ONRBTNUP, true);
    ButtonBits = 0;
  } else if (WheelDownClick) {
    QueueOnce(root, *hit, hit->GetOnWheelDown(), PR_ONWHEELDOWN, false);
  } else if (WheelUpClick) {
    QueueOnce(root, *hit, hit->GetOnWheelUp(), PR_ONWHEELUP, false);
  }
  return hit;
}

void TKovaBase::MoveHover(TKovaControl* hit) {
  TKovaControl* previous = hover_;
  if (previous && previous != hit && Live(previous)) {
    previous->MouseOut(hit);
    if (hit && !Live(hit)) hit = nullptr;
  }
  // A pointer standing still over the control it was over tells it nothing.
  if (hit && (Moved || hit != previous)) {
    if (hit != previous) {
      hit->MouseIn(previous);
      if (!Live(hit)) hit = nullptr;
    }
    // The control may have gone in its own MouseIn: only a live one hears the move.
    if (hit) hit->MouseMove();
    if (hit && !Live(hit)) hit = nullptr;
  }
  hover_ = hit;
  Moved = false;
}

}  // namespace kova
