// The pictures of a preview menu's buttons: image sets (reporting themselves as image sets) whose
// picture or film the menu changes as the pointer enters, leaves and clicks a button. A picture
// shown once (a leave or a clicked picture) tells the menu when it has played to its end; one
// that shows nothing (a missing film, a name no image set shows) counts as ended at once, so the
// menu never waits for it. Films are ".kmt" names and, as older menus name them, ".zud" ones
// (compared without regard to case).
//
// The images are internal children of their menu (named from byte 1): never saved, and made
// again from the menu's file when a game is loaded. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "components/images/kova_images.h"
#include "core/object_handle.h"

namespace kova {

// True for a picture name of a preview menu that names a film (".kmt" or ".zud").
bool IsPrevMenuFilmName(std::string_view name);

class TKovaPrevImages : public TKovaImages {
 public:
  explicit TKovaPrevImages(TKovaObject* owner);

  // The menu told when a picture shown once ends (by handle: the menu may be freed first).
  void SetMenu(TObjectHandle menu) { menu_ = menu; }
  TObjectHandle Menu() const { return menu_; }

  // Shows `name`, repeating or once. A picture shown once starts from its beginning, also when
  // it is the one already shown.
  void Show(const std::string& name, bool repeat);
  // True when the picture shown once has reached its last frame with its time spent (a film: once
  // its motion has ended), or shows nothing; never while repeating.
  bool AtEnd() const;

  // The image set's update; then, the first time the picture is at its end, the menu is told.
  bool Update() override;

 protected:
  bool IsFilmName(const std::string& name) const override;

 private:
  // Back to the first frame (a film: to its start).
  void PlayFromStart();

  TObjectHandle menu_;
  bool told_ = false;
};

}  // namespace kova
