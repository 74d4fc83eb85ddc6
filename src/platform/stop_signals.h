// The signals that ask a program to stop (SIGINT from Ctrl+C, SIGTERM), taken as requests that its
// frame loop answers with its ordinary shutdown, so that what the run made goes with it (its work
// folder, the files it was writing); the program then ends by the same signal, as whoever stopped
// it expects.
//
// Made first thing in main, before any thread exists: the signals are blocked in the calling
// thread, so every thread made after it inherits the block, and they wait, pending, until Received
// takes them. No handler runs and nothing of the process is written behind the program's back.
#pragma once

#include <signal.h>

namespace kova::plat {

class TStopSignals {
 public:
  TStopSignals();
  // Restores the block the thread had (a stop signal still pending then ends the program as it
  // would have without this object).
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // The first stop signal received, or 0 while none has come. Never waits.
  int Received();

  // Ends the process by `signal` as if nothing had caught it: its default action back and the
  // signal raised.
  [[noreturn]] static void EndBy(int signal);

 private:
  sigset_t stops_ {};
  sigset_t old_ {};
  int received_ = 0;
};

}  // namespace kova::plat
