// A thread starter for tests that makes the system's threads until it is told to refuse: then each
// start fails as the system's does when it has no room for another thread (std::system_error,
// EAGAIN). Used on the thread that starts the threads (the main thread).
#pragma once

#include <cerrno>
#include <functional>
#include <system_error>
#include <utility>

#include "platform/threads.h"

namespace kova::test {

class ThreadFaults : public plat::IThreadStarter {
 public:
  plat::TThread Start(std::function<void()> body) override {
    ++asked;
    if (refuse || (allowed >= 0 && started >= allowed)) {
      ++refused;
      throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
    }
    ++started;
    return plat::SystemThreads().Start(std::move(body));
  }

  // Every start fails while set.
  bool refuse = false;
  // At least 0: the starts after that many made ones fail.
  int allowed = -1;
  int asked = 0, started = 0, refused = 0;
};

}  // namespace kova::test
