// TKovaControl's inline parts that its geometry and its invalidation share: the root's placement
// epoch and the parent's place its children read. Included by the control's sections only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "components/scene/kova_base_list.h"
#include "components/scene/kova_control.h"

namespace kova {

inline uint64_t TKovaControl::PlaceEpoch() const {
  const TKovaBaseList* root = Root();
  return SameRootAsParent(root) ? root->PlacementEpoch() : 0;
}

inline const TKovaControl::TParentPlace& TKovaControl::ParentPlaceAt(uint64_t epoch) const {
  const TParentPlace& place = parent_->children_place_;
  if (epoch != 0 && place.epoch == epoch) {
#ifndef NDEBUG
    // Every change that moves a control with children must move the epoch: a debug build proves
    // the kept place of a top control's children against its answers (one level, so that deep
    // trees are not walked again at every level).
    if (!parent_->parent_ && (place.screen_x != parent_->GetScreenLeft() || place.screen_y != parent_->GetScreenTop() ||
                              place.bounds != parent_->GetBoundsRect())) {
      std::fprintf(stderr, "scene: a control with children moved without NoteHitChange\n");
      std::abort();
    }
#endif
    return place;
  }
  return RefreshParentPlace(epoch);
}

}  // namespace kova
