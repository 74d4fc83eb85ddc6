#include "media/midi/midi_timer.h"

#include <chrono>
#include <utility>
#include <vector>

namespace kova {

TMMTimer::TMMTimer(std::function<void()> on_tick, bool own_thread, plat::IThreadStarter& threads)
    : on_tick_(std::move(on_tick)), own_thread_(own_thread), threads_(threads) {}

TMMTimer::~TMMTimer() { StopThread(); }

void TMMTimer::Start() {
  if (!own_thread_ || worker_ || stopped_) return;
  worker_ = std::make_unique<TWorker<TWake>>(threads_, [this](TCommandQueue<TWake>& commands) {
    std::vector<TWake> wakes;
    // Nothing is ever posted: each wait ends after one interval, or at once when the stop is asked.
    while (commands.Wait(wakes, std::chrono::milliseconds(kInterval))) {
      wakes.clear();
      RunTick();
    }
  });
}

void TMMTimer::StopThread() {
  stopped_ = true;
  if (worker_) worker_->Stop();
}

void TMMTimer::Tick() { RunTick(); }

void TMMTimer::RunTick() {
  if (!enabled_.load()) return;
  std::lock_guard lock(hold_);
  if (enabled_.load()) on_tick_();
}

}  // namespace kova
