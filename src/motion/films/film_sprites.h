// The sprites of a film's tracks: found again through their handles (a sprite a script or a flip
// freed meanwhile is forgotten, never touched), made in the film's owner container under a name
// no script can hold, and removed.
#pragma once

#include "components/scene/kova_base_list.h"
#include "components/scene/kova_object.h"
#include "core/object_handle.h"
#include "motion/films/film_track.h"
#include "motion/films/film_tracks.h"

namespace kova {

// The sprite was found live in the film's owner container and the container has lost nothing
// since: it lives still.
inline bool SpriteStands(const IFilmOfTracks* film, const TKovaObject* sprite, const TSpriteHandle& handle) {
  const TKovaBaseList* root = sprite && film ? film->Owner() : nullptr;
  return root && root == handle.root && root->LossCount() == handle.seen;
}

// The sprite while it lives in the film's owner container, else nullptr (and forgotten).
inline TKovaObject* LiveSprite(IFilmOfTracks* film, TKovaObject*& sprite, TSpriteHandle& handle) {
  if (SpriteStands(film, sprite, handle)) return sprite;
  if (!sprite) return nullptr;
  TKovaBaseList* root = film ? film->Owner() : nullptr;
  if (!root || root->Resolve(handle.handle) != sprite || root->IsPendingDelete(sprite)) {
    sprite = nullptr;
    handle = {};
  } else {
    handle.root = root;
    handle.seen = root->LossCount();
  }
  return sprite;
}

// The live sprite, or a new one of type T in the owner container, named on the film's sprite
// prefix; nullptr without an owner or without room for one more component.
template <class T>
TKovaObject* EnsureSprite(IFilmOfTracks* film, TKovaObject*& sprite, TSpriteHandle& handle) {
  if (LiveSprite(film, sprite, handle)) return sprite;
  TKovaBaseList* root = film ? film->Owner() : nullptr;
  // A sprite the scene has no room for (its bound of components, or the memory budget's) is not
  // made, before anything is spent on it: the track shows nothing while the scene is full, and
  // nothing is said, as a film plays on its own and would say it every tick.
  if (!root || !root->RoomForComponent()) return nullptr;
  auto* made = new T(root);
  made->SetName(root->UniqueName(root, FilmSpritePrefix(*film)));
  sprite = made;
  handle = TSpriteHandle{made->Handle(), root, root->LossCount()};
  return made;
}

// Takes the live sprite out of its owner (which frees it at the end of its update) and forgets
// it; with `clear_picture` it lets go of the picture it was handed first.
inline void RemoveSprite(IFilmOfTracks* film, TKovaObject*& sprite, TSpriteHandle& handle, bool clear_picture = false) {
  if (!LiveSprite(film, sprite, handle)) return;
  sprite->Invalidate();
  if (clear_picture) {
    sprite->SetDIB(nullptr);
    sprite->SetSubDIB(nullptr);
  }
  // Not drawn again before the owner frees it.
  sprite->SetVisible(false);
  sprite->RemoveFromOwner();
  sprite = nullptr;
  handle = {};
}

inline void SetSpriteClip(TKovaObject& c, const TRect& clip) {
  c.SetClipLeft(clip.Left);
  c.SetClipTop(clip.Top);
  c.SetClipWidth(clip.Right - clip.Left);
  c.SetClipHeight(clip.Bottom - clip.Top);
}

}  // namespace kova
