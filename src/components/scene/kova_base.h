// A screen layer: a control at the top of a control tree that owns an off-screen surface, a work
// surface and the list of dirty rectangles, and keeps the pointer state the main window records
// for it. The active layer draws straight into the root container's drawing target (the screen's
// back surface) and receives the mouse; the other one draws into its own surface, ready for the
// next flip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/scene/kova_control.h"
#include "core/clip_list.h"

namespace kova {

// The largest screen the scene makes surfaces for: a side of 16384 pixels and 64 Mi pixels.
inline constexpr int32_t kMaxSceneSide = 16384;
inline constexpr int64_t kMaxScenePixels = int64_t(1) << 26;
bool SceneSurfaceSizeAllowed(int32_t width, int32_t height);

class TKovaBase : public TKovaControl {
 public:
  // A layer of `root` named `name`; it is not one of the root container's components.
  TKovaBase(TKovaBaseList* root, std::string name);
  ~TKovaBase() override;

  TKovaBase* AsBase() override { return this; }

  // The layer is its own base; its visibility is its own flag.
  TKovaBase* GetBase() override { return this; }
  bool GetVisible() const override { return VisibleFlag(); }
  TCustomDIBX* GetTargetDIB() override;
  TCustomDIBX* GetDIB() const override;
  void SetWidth(int32_t v) override;
  void SetHeight(int32_t v) override;
  bool Update() override;
  void Draw() override;
  // Cuts r to the layer and adds it to the dirty list.
  virtual void InvalidateRect(const TRect& r);
  // InvalidateRect(a), then InvalidateRect(b).
  virtual void InvalidateRects(const TRect& a, const TRect& b);
  // Adds the whole layer to the dirty list.
  void InvalidateAll() { InvalidateRect(TRect{0, 0, GetWidth(), GetHeight()}); }

  TCustomDIBX* Surface() const { return surface_.get(); }
  TCustomDIBX* WorkSurface() const { return work_surface_.get(); }
  TClipList& DirtyList() { return dirty_; }
  // Drops the surfaces' pixels (display mode change) and makes them again.
  void FreeDIB() override;
  void RecreateDIB() override;

  // ---- Pointer state, written by the main window (and the scripted input) ----
  // Stores the position and marks it moved.
  void SetMousePos(TPoint p);
  TPoint MousePos() const { return mouse_pos_; }
  // The mouse step of the active layer, once per frame: the presses of the frame are latched, a
  // right-click scrap component may take the right click, then the control the pointer is over
  // hears the press, the release or the wheel, and the hover follows the pointer.
  void MouseStep();

  bool LeftPress = false, LeftClick = false;
  bool RightPress = false, RightClick = false;
  bool LeftHeld = false, RightHeld = false;
  bool Moved = false;
  // 4 and 8: left and right capture by the default press handlers; 1 and 2: a press a kind
  // tracks itself, answered by the button-up events of the mouse step.
  uint8_t ButtonBits = 0;
  bool WheelDownPress = false, WheelDownClick = false;
  bool WheelUpPress = false, WheelUpClick = false;
  TKovaControl* HoverControl() const { return hover_; }
  // Forgets the hover control when it is `c` (a control being freed).
  void ForgetHover(const TKovaControl* c) {
    if (hover_ == c) hover_ = nullptr;
  }
  const std::string& CursorName() const { return cursor_name_; }

 private:
  // The layer's own area (no kind of layer answers another size).
  TRect LayerRect() const { return TRect{0, 0, TKovaControl::GetWidth(), TKovaControl::GetHeight()}; }
  // HitTest at the pointer, answered from the last answer while neither the pointer, the mask nor
  // anything that moves hits (the root's HitEpoch) changed.
  TKovaControl* PointerHit(uint32_t mask);
  // The mouse step's steps, in its order.
  // A component still in the root's list, or a layer of the root.
  bool Live(const TKovaObject* c) const;
  // The frame's presses become its clicks.
  void LatchPresses();
  // A right-click scrap component under the pointer on this layer takes the frame's right click.
  bool ScrapTakesRightClick(TKovaBaseList& root);
  // A press held by the default press handlers (ButtonBits 4, 8): the control it began on (the
  // hover control, live) hears the release once the button is up, the pointer's move and
  // MouseCancel; no other control hears anything.
  void StepCaptured();
  // The control the pointer hits for the frame's click (none: nullptr); a press whose control is
  // gone is dropped.
  TKovaControl* HitAtPointer();
  // The control the pointer is over hears its shape, then the frame's press, the release of a
  // press it tracks itself, or the wheel. Answers it, or nullptr when its press handler freed it.
  TKovaControl* ServeHit(TKovaBaseList& root, TKovaControl* hit);
  // The hover moves to `hit` (none: nullptr): the control left hears MouseOut, the one entered
  // MouseIn, and the one under a moved pointer MouseMove; a control freed by its handler is
  // dropped.
  void MoveHover(TKovaControl* hit);
  void ResizeSurfaces();
  void UpdateCursor(TKovaControl* hit);

  TClipList dirty_;
  std::unique_ptr<TCustomDIBX> surface_;
  std::unique_ptr<TCustomDIBX> work_surface_;
  TPoint mouse_pos_;
  TKovaControl* hover_ = nullptr;
  std::string cursor_name_;
  struct THitMemo {
    bool valid = false;
    uint64_t epoch = 0;
    TPoint point;
    uint32_t mask = 0;
    TKovaControl* control = nullptr;
  };
  THitMemo hit_;
};

}  // namespace kova
