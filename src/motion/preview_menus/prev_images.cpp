/*
 * Gives a preview menu's images a play-once mode and reports its end. Show sets the picture and
 * its repeat flag, replaying a once-only picture that is named again. Update runs the base update,
 * then tells the owning menu through PictureEnded once per Show when AtEnd holds.
 */
#include "motion/preview_menus/prev_images.h"

#include "components/scene/kova_base_list.h"
#include "components/scene/kova_motion.h"
#include "core/sjis/sjis.h"
#include "motion/preview_menus/kova_prev_menu.h"

namespace kova {

bool IsPrevMenuFilmName(std::string_view name) {
  for (std::string_view ext : {std::string_view(".kmt"), std::string_view(".zud")}) {
    if (name.size() >= ext.size() && SjisSameText(name.substr(name.size() - ext.size()), ext)) return true;
  }
  return false;
}

TKovaPrevImages::TKovaPrevImages(TKovaObject* owner) : TKovaImages(owner) {}

bool TKovaPrevImages::IsFilmName(const std::string& name) const { return IsPrevMenuFilmName(name); }

void TKovaPrevImages::Show(const std::string& name, bool repeat) {
  told_ = false;
  // The comparison is made before SetSource changes the source, so a once-only picture named again
  // is replayed from its start.
  const bool again = name == GetSource();
  SetSource(name);
  SetRepeat(repeat);
  if (again && !repeat) PlayFromStart();
}

void TKovaPrevImages::PlayFromStart() {
  if (TKovaMotion* motion = GetMotion()) {
    motion->Restart();
    return;
  }
  const TKovaImageList* list = GetStateImage();
  if (!list || list->Count() == 0) return;
  Invalidate();
  index_ = -1;
  remaining_ = 0;
  SetIndex(0);
}

bool TKovaPrevImages::AtEnd() const {
  if (GetRepeat()) return false;
  if (const TKovaMotion* motion = GetMotion()) return motion->Ended();
  const TKovaImageList* list = GetStateImage();
  if (!list || list->Count() == 0) return true;
  // A repeating picture never ends, an empty list counts as ended at once, and a frame list ends
  // on its last index with no time left.
  return index_ >= list->Count() - 1 && remaining_ < 1;
}

bool TKovaPrevImages::Update() {
  const bool done = TKovaImages::Update();
  if (!told_ && AtEnd()) {
    told_ = true;
    TKovaBaseList* root = Root();
    // told_ is set before the call, so each Show reports at most once; a menu handle that no
    // longer resolves to a preview menu reports nothing.
    if (auto* menu = dynamic_cast<TKovaPrevMenu*>(root ? root->Resolve(menu_) : nullptr)) menu->PictureEnded(*this);
  }
  return done;
}

}  // namespace kova
