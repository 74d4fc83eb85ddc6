/*
 * Keeps the posted events in a deque guarded by a mutex. Posters push under the lock and notify a
 * waiter after releasing it. Take and WaitTake pop through TakeLocked under that same lock.
 * wake_queued_ holds at most one Wake in the queue and is cleared when that Wake is taken.
 */
#include "platform/window/window_event_queue.h"

#include <chrono>

namespace kova::plat {

void TWindowEventQueue::PostUser(uint32_t code, int64_t param1, int64_t param2) {
  TEvent e;
  e.kind = TEventKind::User;
  e.code = code;
  e.param1 = param1;
  e.param2 = param2;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(e));
  }
  posted_.notify_one();
}

void TWindowEventQueue::Wake() {
  {
    std::lock_guard lock(mutex_);
    if (wake_queued_) return;
    wake_queued_ = true;
    queue_.push_back(TEvent{});  // kind Wake
  }
  posted_.notify_one();
}

bool TWindowEventQueue::TakeLocked(TEvent& event) {
  if (queue_.empty()) return false;
  event = std::move(queue_.front());
  queue_.pop_front();
  // Clearing the flag lets the next Wake call queue a fresh event.
  if (event.kind == TEventKind::Wake) wake_queued_ = false;
  return true;
}

bool TWindowEventQueue::Take(TEvent& event) {
  std::lock_guard lock(mutex_);
  return TakeLocked(event);
}

bool TWindowEventQueue::WaitTake(TEvent& event, int32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  if (timeout_ms < 0) {
    // The predicate covers spurious wake-ups and posts made before the wait began.
    posted_.wait(lock, [&] { return !queue_.empty(); });
  } else if (!posted_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !queue_.empty(); })) {
    // Returns false when the time limit passes and the queue is still empty.
    return false;
  }
  return TakeLocked(event);
}

}  // namespace kova::plat
