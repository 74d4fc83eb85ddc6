/*
 * Builds a preview menu's button list and holds its pictures in the root's image cache. Each
 * button is made from a file record, and its scene images are stored only as handles. Every lookup
 * goes through Resolve, which turns a handle into a live TKovaPrevImages. Clear deletes each
 * button's images, empties the list and releases every held cache item; the destructor runs it.
 * With no root, nothing is resolved, deleted or held.
 */
#include "motion/preview_menus/prev_menu_list.h"

#include <algorithm>

#include "components/host/image_cache.h"
#include "components/scene/kova_base_list.h"
#include "motion/films/film_manager.h"
#include "motion/films/film_tracks.h"
#include "motion/preview_menus/prev_images.h"
#include "motion/preview_menus/prev_menu_file.h"

namespace kova {

// The pictures are copied in the file's order, which is the order of TPrevPicture: Image is
// Normal, AltImage1 is Hover, and so on to ExtraFile, which is LinkedClicked. The linked place is
// the record's child position when it has a child, else its stored hover offset.
TPrevMenuButton::TPrevMenuButton(const TContSelButton& record, int32_t button_index)
    : pictures{record.Image,     record.AltImage1,  record.AltImage2,  record.AltImage3,
               record.AltImage4, record.SubImage, record.SubImage2, record.ExtraFile},
      linked_x(record.GetHoverLeft()),
      linked_y(record.GetHoverTop()),
      name(record.Name),
      index(button_index) {}

TPrevMenuList::~TPrevMenuList() { Clear(); }

void TPrevMenuList::Clear() {
  for (const TPrevMenuButton& b : buttons_) {
    for (TObjectHandle h : {b.linked, b.image}) {
      // A handle that no longer resolves (or the null handle of a button without a linked image)
      // deletes nothing.
      if (TKovaObject* image = root_ ? root_->Resolve(h) : nullptr) root_->DeleteComponent(image);
    }
  }
  buttons_.clear();
  // Each item appears once in held_, so each is released once here.
  for (TWexaItem* item : held_) item->Release(this);
  held_.clear();
}

TKovaPrevImages* TPrevMenuList::Resolve(TObjectHandle handle) const {
  TKovaObject* object = root_ ? root_->Resolve(handle) : nullptr;
  // An object already queued for deletion counts as gone, and one of another type yields nullptr
  // through the cast.
  if (!object || root_->IsPendingDelete(object)) return nullptr;
  return dynamic_cast<TKovaPrevImages*>(object);
}

TKovaPrevImages* TPrevMenuList::Image(int32_t i) const {
  return i >= 0 && i < Count() ? Resolve(buttons_[size_t(i)].image) : nullptr;
}

TKovaPrevImages* TPrevMenuList::Linked(int32_t i) const {
  return i >= 0 && i < Count() ? Resolve(buttons_[size_t(i)].linked) : nullptr;
}

int32_t TPrevMenuList::IndexOf(const TKovaPrevImages& image, bool& linked) const {
  const TObjectHandle h = image.Handle();
  for (int32_t i = 0; i < Count(); ++i) {
    const TPrevMenuButton& b = buttons_[size_t(i)];
    // The first button whose image or linked image matches wins; `linked` is left untouched when
    // -1 is returned.
    if (b.image == h || b.linked == h) {
      linked = b.linked == h;
      return i;
    }
  }
  return -1;
}

void TPrevMenuList::Hold(const std::string& name) {
  TWexaCollection* cache = root_ ? root_->ImageCache() : nullptr;
  if (!cache || name.empty()) return;
  TWexaItem* item = cache->Acquire(this, name, false, false);
  // Whatever Acquire returns for a name already held, the list records the item only once.
  if (std::find(held_.begin(), held_.end(), item) == held_.end()) held_.push_back(item);
}

void TPrevMenuList::HoldPicture(const std::string& name) {
  if (!IsPrevMenuFilmName(name)) {
    Hold(name);
    return;
  }
  TWexaCollection* cache = root_ ? root_->ImageCache() : nullptr;
  IPictureSource* files = cache ? cache->Source() : nullptr;
  // A film that the picture source does not have takes nothing.
  if (!files || !files->PictureExists(name)) return;
  TFilmManager film;
  film.SetOwner(root_);
  film.LoadFromFile(*files, name);
  for (int32_t t = 0; t < film.Count(); ++t) {
    // Only the film's image-frame tracks contribute pictures; other tracks are passed over.
    if (const auto* track = dynamic_cast<const TImageFrameList*>(film.GetTrack(t))) Hold(track->FileName);
  }
}

}  // namespace kova
