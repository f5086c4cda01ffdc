#include "platform/host_thread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <atomic>

namespace ravlo {
namespace {

// What the second thread saw of itself.
struct Seen {
  bool ran = false;
  int blocked = 0;  // signals blocked in it, of SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGUSR1
};

void LookAtMask(void* context) {
  Seen& seen = *static_cast<Seen*>(context);
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGUSR1}) {
    seen.blocked += sigismember(&mask, signal);
  }
  seen.ran = true;
}

// The ending signals must reach the main thread, whose handlers end the run from where it
// stands: none of them may be taken by the second thread. The starting thread's own mask is as
// it was.
TEST(HostThread, RunsTheWorkWithEverySignalBlockedAndLeavesTheCallersMask) {
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  Seen seen;
  HostThread thread;
  ASSERT_TRUE(StartThreadWithSignalsBlocked(LookAtMask, &seen, thread));
  JoinThread(thread);
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.blocked, 5);
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGUSR1}) {
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
  }
}

void Count(void* context) {
  static_cast<std::atomic<int>*>(context)->fetch_add(1);
}

TEST(HostThread, JoinWaitsForTheWork) {
  std::atomic<int> done{0};
  HostThread threads[4];
  for (HostThread& thread : threads)
    ASSERT_TRUE(StartThreadWithSignalsBlocked(Count, &done, thread));
  for (HostThread& thread : threads) JoinThread(thread);
  EXPECT_EQ(done.load(), 4);
}

TEST(HostThread, ProcessorsAreThoseOfTheAffinity) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(ProcessorsAvailable(), CPU_COUNT(&allowed));
}

}  // namespace
}  // namespace ravlo
