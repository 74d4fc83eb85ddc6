/*
 * Binds a film manager to one control, charging the root container's memory budget when the
 * control has a root.
 */
#include "motion/films/motion_film.h"

#include "components/scene/kova_base_list.h"

namespace kova {

TMotionFilm::TMotionFilm(TKovaControl& control) : control_(&control) {
  if (TKovaBaseList* root = control.Root()) film_.SetBudget(root->Memory());
  film_.SetMotion(&control, 0);
}

void TMotionFilm::SetTime(int32_t tick) {
  film_.SetTime(tick);
  // CurrentTick reports this value, which stays -1 until the first SetTime.
  tick_ = tick;
}

}  // namespace kova
