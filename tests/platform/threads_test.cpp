// The system's threads: each gets the stack its starter names (ours by default, not the system's
// 8 MiB), runs its body once, and is joined when its owner goes; ownership moves with the thread.
#include "platform/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <utility>

namespace kova::plat {
namespace {

size_t OwnStackSize() {
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(SystemThreads, AThreadHasTheStackItsStarterNamesAndIsJoinedWithItsOwner) {
  TSystemThreads small(size_t(256) << 10);
  struct Case {
    IThreadStarter& threads;
    size_t stack;
  };
  for (const Case& c : {Case{small, size_t(256) << 10}, Case{SystemThreads(), kThreadStackBytes}}) {
    SCOPED_TRACE(c.stack);
    size_t got = 0;
    int runs = 0;
    {
      TThread started = c.threads.Start([&] {
        got = OwnStackSize();
        ++runs;
      });
      TThread owner = std::move(started);
      EXPECT_FALSE(started.Joinable());
      EXPECT_TRUE(owner.Joinable());
    }  // joined here: what the body wrote is there to read
    EXPECT_EQ(runs, 1);
    // The C library may hand out a stack it kept from a thread that ended when it is at most four
    // times the size asked for, and a sanitizer's runtime adds a little of its own.
    EXPECT_GE(got, c.stack);
    EXPECT_LE(got, 4 * c.stack + (size_t(1) << 20));
  }
}

}  // namespace
}  // namespace kova::plat
