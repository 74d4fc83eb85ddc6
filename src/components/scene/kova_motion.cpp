#include "components/scene/kova_motion.h"

#include <algorithm>
#include <cmath>

#include "components/scene/kova_base_list.h"
#include "components/scene/kova_control.h"

namespace kova {
namespace {

// Ticks as the film player counts them: `ms` milliseconds are the tick Round(ms / kTickMs), halves
// to even. (525 ms is tick 31: the quotient falls just short of 31.5, where ms * 60 / 1000 would
// make it exactly 31.5 and round up to 32.)
int32_t MsToTick(int32_t ms) { return int32_t(std::nearbyint(double(ms) / kTickMs)); }
int32_t TickToMs(int32_t tick) { return int32_t(std::nearbyint(double(tick) * kTickMs)); }

}  // namespace

TKovaMotion::~TKovaMotion() {
  if (!target_) return;
  target_->SetMotionX(0);
  target_->SetMotionY(0);
  target_->SetOrder(0);
}

void TKovaMotion::SetTarget(TKovaControl* target) {
  target_ = target;
  if (film_) film_->SetControl(target);
}

bool TKovaMotion::LoadFile(const std::string& name, TKovaControl* loader) {
  TKovaControl* made_for = target_ ? target_ : loader;
  TKovaBaseList* root = made_for ? made_for->Root() : nullptr;
  film_ = root ? root->Makers().LoadFilm(name, *made_for) : nullptr;
  if (film_ && made_for != target_) film_->SetControl(target_);
  Restart();
  return film_ != nullptr;
}

void TKovaMotion::SetFilm(std::unique_ptr<ISceneFilm> film) {
  film_ = std::move(film);
  Restart();
}

void TKovaMotion::Restart() {
  elapsed_ = 0;
  state_ = 2;
  ended_ = false;
}

void TKovaMotion::ApplyCurrentFrame() {
  if (film_ && frame_ >= 0 && frame_ < FrameCount()) film_->SetTime(frame_);
}

bool TKovaMotion::Step(int32_t delta) {
  if (!film_ || !target_) return false;
  TKovaControl& target = *target_;
  const int32_t left = target.GetLeft(), top = target.GetTop();
  bool force = false;
  if (state_ < 1 && (left != last_left_ || top != last_top_) && film_->Relative()) {
    film_->SetOrigin(left, top);
    ended_ = false;
    force = true;
  }
  if (ended_) return false;
  if (state_ == 2) {
    if (film_->Relative()) {
      film_->SetOrigin(left, top);
    } else {
      film_->SetOrigin(0, 0);
    }
    film_->SetBasePriority(target.Priority());
    last_left_ = left;
    last_top_ = top;
  }
  if (state_ < 1 && !target.GetAniPaused()) elapsed_ += delta;
  frame_ = MsToTick(elapsed_);
  const int32_t count = FrameCount();
  bool finished = false;
  if (count <= 0) {
    // An empty film holds tick 0: it never repeats (no division by its length) and ends at once
    // unless it repeats.
    frame_ = 0;
    if (!target.GetRepeat()) {
      ended_ = true;
      finished = true;
    }
  } else if (frame_ >= count) {
    if (!target.GetRepeat()) {
      frame_ = count - 1;
      ended_ = true;
      finished = true;
    } else {
      // Past the end the film goes on at the loop start plus the ticks it overshot, but never
      // past its last tick, however long the frame was.
      const int64_t next = int64_t(frame_ % count) + std::max(film_->LoopStart(), 0);
      frame_ = int32_t(std::min(next, int64_t(count) - 1));
      elapsed_ = TickToMs(frame_);
    }
  }
  if (count > 0 && (state_ == 2 || film_->CurrentTick() != frame_ || force)) film_->SetTime(frame_);
  if (state_ > 0) --state_;
  last_left_ = target.GetLeft();
  last_top_ = target.GetTop();
  return finished;
}

}  // namespace kova
