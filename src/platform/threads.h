// How the system makes its threads. Every thread of ours (a worker's, a sound device's of our own,
// the reaper of a started browser) is started through a thread starter handed to its owner at
// construction: the system's one below, or, in tests, one that refuses, so that what a thread
// that cannot be made does to its owner is seen.
//
// Our threads get a stack of their own size, not the system's default (the main thread's limit,
// 8 MiB as a rule): a decoder of Vorbis or WAVE, the FFmpeg decoders the WMA sound and the videos
// use (with no threads of the library's own), libcurl's transfer, the mixer's pump and the
// sequencer's tick each use a few tens of KiB at most. At the default 128 sounds playing at once
// would reserve 1 GiB of address space for stacks alone.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace kova::plat {

// The stack each of our threads gets. Sanitizer builds use several times more stack.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr size_t kThreadStackBytes = size_t(4) << 20;
#else
inline constexpr size_t kThreadStackBytes = size_t(1) << 20;
#endif

// A thread a starter started: joined by its owner (Join), or when it is freed. Never copied.
class TThread {
 public:
  TThread() = default;
  ~TThread() { Join(); }
  TThread(TThread&& other) noexcept;
  // The thread this one held is joined first.
  TThread& operator=(TThread&& other) noexcept;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Whether there is a thread to join.
  bool Joinable() const { return joinable_; }
  // Waits until the thread's body has returned. Nothing when there is no thread.
  void Join();
  // Lets the thread go on by itself (it frees itself when its body returns).
  void Detach();

 private:
  friend class TSystemThreads;
  explicit TThread(pthread_t handle) : handle_(handle), joinable_(true) {}

  pthread_t handle_{};
  bool joinable_ = false;
};

class IThreadStarter {
 public:
  virtual ~IThreadStarter() = default;
  // Starts `body` on a new thread. Raises std::system_error when the system cannot make one (no
  // memory for its stack, too many threads). An exception that `body` lets out ends the program:
  // bodies catch their own.
  virtual TThread Start(std::function<void()> body) = 0;
};

// The system's threads, each with a stack of `stack_bytes`.
class TSystemThreads : public IThreadStarter {
 public:
  explicit TSystemThreads(size_t stack_bytes = kThreadStackBytes) : stack_bytes_(stack_bytes) {}
  TThread Start(std::function<void()> body) override;

 private:
  const size_t stack_bytes_;
};

// The system's starter with our stack size (it keeps no state: one serves the whole program).
IThreadStarter& SystemThreads();

// The most arenas the allocator keeps for all the program's threads together.
inline constexpr int kAllocatorArenas = 4;
// Process-wide, called once by a program as it starts, before it makes a thread: the C library's
// allocator keeps at most kAllocatorArenas arenas. By default it gives threads arenas of their own,
// up to eight for each processor, and each reserves 64 MiB of address space: our threads (decoders
// that allocate their buffers once and reuse them, a pump, a timer) gain nothing from them, and
// under a limit on the address space 128 sounds' arenas alone would take all of 4 GiB.
void LimitAllocatorArenas();

}  // namespace kova::plat
