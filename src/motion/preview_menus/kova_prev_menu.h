// The preview menu: a menu of picture buttons laid out in a preview-menu file. Each button of the
// file becomes an image of the menu (its picture or film) at the button's place; the pointer over
// a button shows its hover picture (and a linked second image elsewhere), leaving it plays its
// leave pictures, and a click (or Enter or Space on the button chosen with the arrow keys)
// selects it: the selection variables are set, the select event is queued, the clicked pictures
// play to their end, and then the menu removes itself (AutoScrap) or queues its play-end event.
// A right click can remove it (RClickScrap). Buttons can be disabled one by one: a disabled
// button shows its disabled picture and is never hovered or selected, by the mouse or the keys.
//
// A missing file leaves the menu empty with size 0, a file without the menu's header an empty
// menu; a damaged file raises the reader's error and leaves the menu empty. Pictures a file names
// but the game lacks show nothing. The save record holds the source and the flags; a loaded game
// builds the buttons again from the file. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/scene/kova_control.h"
#include "core/vocabulary.h"
#include "motion/preview_menus/prev_menu_list.h"

namespace kova {

class TArrayString;

class TKovaPrevMenu : public TKovaControl {
 public:
  explicit TKovaPrevMenu(TKovaObject* owner);
  // Frees the buttons' images and lets go of their pictures.
  ~TKovaPrevMenu() override;

  uint8_t GetCompoType() const override { return KT_PREVMENU; }

  // ---- Properties ----
  std::string GetSource() const override { return source_; }
  // A different name drops the buttons and builds them from that file (see above).
  void SetSource(const std::string& v) override;
  // The number of buttons.
  int32_t GetCount() const override { return buttons_.Count(); }
  // The buttons' names joined by CR LF (read only).
  std::string GetText() const override;
  bool GetPaused() const override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  bool GetAutoScrap() const override { return auto_scrap_; }
  void SetAutoScrap(bool v) override { auto_scrap_ = v; }
  bool GetRClickScrap() const override { return rclick_scrap_; }
  void SetRClickScrap(bool v) override { rclick_scrap_ = v; }
  std::string GetOnSelect() const override { return on_select_; }
  void SetOnSelect(const std::string& v) override { on_select_ = v; }
  std::string GetOnIdle() const override { return on_idle_; }
  void SetOnIdle(const std::string& v) override { on_idle_ = v; }
  std::string GetOnMapIn() const override { return on_map_in_; }
  void SetOnMapIn(const std::string& v) override { on_map_in_ = v; }
  std::string GetOnMapOut() const override { return on_map_out_; }
  void SetOnMapOut(const std::string& v) override { on_map_out_ = v; }
  std::string GetOnPlayEnd() const override { return on_play_end_; }
  void SetOnPlayEnd(const std::string& v) override { on_play_end_ = v; }
  // Button i's enabled flag (false outside the buttons); a change shows its normal or disabled
  // picture, and disabling the button under the pointer moves the hover off it.
  bool GetItemEnabled(int32_t i) const override;
  void SetItemEnabled(int32_t i, bool v) override;
  // The first button named exactly `name`; -1 when none.
  int32_t ItemIndexOf(std::string_view name) const override;
  // Set once the menu is removing itself: it takes no more input and queues no more events.
  bool GetEventLock() const override { return event_lock_; }
  // The hovered button's cursor when it has one, else the menu's own.
  std::string GetCursorAt(TPoint p) const override;

  // ---- State ----
  const TPrevMenuList& Buttons() const { return buttons_; }
  // The button under the pointer or chosen by the keys; -1 none.
  int32_t HoverIndex() const { return hover_; }
  int32_t PressIndex() const { return press_; }
  // The clicked pictures still playing of the selection under way.
  int32_t Running() const { return running_; }

  // ---- Behaviour ----
  // Moves the hover to button i (-1: none): the old button plays its leave pictures and its
  // map-out event is queued, then the new one shows its hover pictures and its map-in event is
  // queued. Nothing while a selection's clicked pictures play.
  void SetHover(int32_t i);
  // Selects enabled button i (see above); nothing while a selection is under way.
  void Select(int32_t i);
  // Told by one of the menu's images whose picture shown once has ended.
  void PictureEnded(TKovaPrevImages& image);

  // The menu when it is hit or one of its enabled buttons' images is (a button outside the menu's
  // bounds is not), then its other children.
  TKovaControl* HitTest(TPoint point, uint32_t mask) override;
  void MouseMove() override;
  void MouseOut(TKovaControl* next) override;
  void MouseLDown() override;
  void MouseLUp() override;
  void MouseRDown() override;
  // Left and Up move the hover to the previous enabled button, Right and Down to the next (both
  // wrapping); otherwise Enter or Space selects the hovered button.
  void KeyRepeat(int32_t key) override;

  // After the control's record: source, auto-scrap, right-click scrap, paused, the map-in,
  // map-out, idle, select and play-end handlers, the enabled flags (a count and a byte each; read
  // from data version 127, those beyond the buttons skipped).
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream, int32_t version) override;

 private:
  // The record's one description, run by SaveToStream and LoadFromStream.
  template <class IO, class R>
  static void Transfer(IO& io, R& r);

  // Drops the buttons and builds them from the file the source names.
  void Build();
  void BuildButtons();
  // Makes an image of the menu at (left, top) in it (no picture yet); EListError when the scene
  // holds its limit of components.
  TKovaPrevImages* NewImage(int32_t left, int32_t top);
  // A film as a button's picture is moved so that its first frame stands at the button's place.
  void AlignFilm(TKovaPrevImages& image, int32_t left, int32_t top);
  // The button's picture at rest: normal, or disabled while it is disabled.
  void ShowRest(int32_t i);
  void ShowLinked(int32_t i, TPrevPicture role, int32_t priority, bool repeat);
  void RemoveLinked(int32_t i);
  // The enabled button under `p` (inside the menu's bounds); -1 none.
  int32_t ButtonAt(TPoint p);
  // The enabled button `step` places from the hover (wrapping; from none: the first or the last).
  int32_t NextEnabled(int32_t step) const;
  // The selection of button i is over: removal with AutoScrap, else the play-end event.
  void Finish(int32_t i);
  // Takes the menu out of the scene (freed at the end of the frame's update).
  void Scrap();
  TArrayString ButtonParams(int32_t i) const;

  std::string source_;
  bool paused_ = false, auto_scrap_ = false, rclick_scrap_ = false;
  std::string on_select_, on_idle_, on_map_in_, on_map_out_, on_play_end_;
  TPrevMenuList buttons_;
  int32_t hover_ = -1;
  int32_t press_ = -1;
  int32_t running_ = 0;
  std::vector<uint8_t> enabled_;
  bool event_lock_ = false;
};

}  // namespace kova
