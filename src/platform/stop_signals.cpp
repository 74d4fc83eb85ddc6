/*
 * Blocks SIGINT and SIGTERM in the constructing thread and restores the old mask on destruction.
 * Received polls without waiting and keeps the first signal taken, and EndBy re-raises a signal
 * under its default action.
 */
#include "platform/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace kova::plat {

TStopSignals::TStopSignals() {
  sigemptyset(&stops_);
  sigaddset(&stops_, SIGINT);
  sigaddset(&stops_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops_, &old_);
}

TStopSignals::~TStopSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

int TStopSignals::Received() {
  if (received_ != 0) return received_;
  const timespec now {};
  int signal;
  do {
    // The zero timeout takes only a signal that is already pending, and a call interrupted by
    // EINTR is retried.
    signal = sigtimedwait(&stops_, nullptr, &now);
  } while (signal < 0 && errno == EINTR);
  if (signal > 0) received_ = signal;
  return received_;
}

void TStopSignals::EndBy(int signal) {
  std::fflush(nullptr);
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // a signal whose default is not to end the process
}

}  // namespace kova::plat
