// The sequencer's timer: a tick every 10 ms while enabled. Its driver is either a thread of its
// own (a TWorker waking every interval, started when the timer is first needed, Start) or the
// owner, who calls Tick once a frame.
//
// The hold is the main thread's lock against the tick: while it is held no tick runs, and taking
// it waits until a running tick has returned. Everything the tick touches is changed (and read)
// by the main thread under the hold only. The tick itself runs with the hold taken by the timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/threads/worker.h"
#include "platform/threads.h"

namespace kova {

class TMMTimer {
 public:
  static constexpr uint32_t kInterval = 10;  // ms

  // `on_tick` runs on the timer's thread (own_thread: started through `threads`, which outlives the
  // timer) or in Tick, with the hold taken.
  TMMTimer(std::function<void()> on_tick, bool own_thread, plat::IThreadStarter& threads = plat::SystemThreads());
  // Stops the thread before anything the tick uses is freed.
  ~TMMTimer();
  TMMTimer(const TMMTimer&) = delete;
  TMMTimer& operator=(const TMMTimer&) = delete;

  // Any thread. A disabled timer does not tick.
  void SetEnabled(bool enabled) { enabled_.store(enabled); }
  bool Enabled() const { return enabled_.load(); }

  // The hold (main thread): no tick runs while it is kept.
  [[nodiscard]] std::unique_lock<std::mutex> Hold() { return std::unique_lock(hold_); }

  // Main thread, before the timer is first enabled: starts the timer's thread when it has one of its
  // own and has not started it yet. Raises EThreadError when the thread cannot be made (the next
  // Start tries again).
  void Start();
  // The owner's driver (a timer without a thread): one tick now when enabled.
  void Tick();
  // Joins the thread (when there is one); no tick runs afterwards, and none is started again.
  // Main thread.
  void StopThread();
  // Whether the timer ticks on a thread of its own (once started), not through Tick.
  bool OwnThread() const { return own_thread_; }

 private:
  struct TWake {};
  void RunTick();

  std::function<void()> on_tick_;
  bool own_thread_;
  bool stopped_ = false;
  plat::IThreadStarter& threads_;
  std::atomic<bool> enabled_{false};
  std::mutex hold_;
  std::unique_ptr<TWorker<TWake>> worker_;  // last: started when everything above is made
};

}  // namespace kova
