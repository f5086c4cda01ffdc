#include "platform/host_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/scoped.h"
#include "support/scratch_dir.h"

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using ravlo::testing::ScratchDir;

// Another run in the same directory: a lock of its own on the directory, given up after
// `holdFor`. The helper thread never takes the timer's signal, which must reach the waiter.
class OtherRun {
 public:
  OtherRun(const std::string& dir, std::chrono::milliseconds holdFor) {
    fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
    thread_ = std::thread([this, holdFor] {
      sigset_t alarm;
      sigemptyset(&alarm);
      sigaddset(&alarm, SIGALRM);
      pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
      std::this_thread::sleep_for(holdFor);
      close(fd_);
    });
  }
  ~OtherRun() { thread_.join(); }

 private:
  int fd_ = -1;
  std::thread thread_;
};

class HostLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cwd_.ok());
    ForgetWorkingDirectoryLockForTesting();
  }
  void TearDown() override { ForgetWorkingDirectoryLockForTesting(); }

  // Takes the lock with standard error captured; returns how long it took.
  std::chrono::milliseconds Lock(std::chrono::milliseconds noticeAfter, DirectoryLock& result) {
    std::fflush(stderr);
    const int saved = dup(2);
    const int err = open((capture_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    close(err);
    const auto start = std::chrono::steady_clock::now();
    result = LockWorkingDirectory(noticeAfter);
    const auto took = std::chrono::steady_clock::now() - start;
    dup2(saved, 2);
    close(saved);
    err_ = capture_.Read("err");
    return std::chrono::duration_cast<std::chrono::milliseconds>(took);
  }

  std::string WaitLine() const {
    return "ravlo: " + std::filesystem::current_path().string() +
           ": waiting for another run in this directory to finish\n";
  }

  ScratchDir dir_;
  testing::ScopedWorkingDirectory cwd_{dir_.path()};
  ScratchDir capture_;
  std::string err_;
};

TEST_F(HostLockTest, FreeDirectoryIsTakenAtOnceAndSilently) {
  DirectoryLock result;
  Lock(1000ms, result);
  EXPECT_EQ(result, DirectoryLock::Held);
  EXPECT_TRUE(HoldsWorkingDirectoryLock());
  EXPECT_EQ(err_, "");
  // Held by us: taking it again is not a wait.
  EXPECT_EQ(TryLockWorkingDirectory(), DirectoryLock::Held);
  // Another opening of the directory, as another run makes, finds it taken until we give it up.
  const int other = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  UnlockWorkingDirectory();
  EXPECT_FALSE(HoldsWorkingDirectoryLock());
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

TEST_F(HostLockTest, BusyDirectoryIsNotTakenWithoutWaiting) {
  OtherRun other(dir_.path(), 300ms);
  EXPECT_EQ(TryLockWorkingDirectory(), DirectoryLock::Busy);
  EXPECT_FALSE(HoldsWorkingDirectoryLock());
}

// The notice comes once, when the wait has lasted as long as asked, and not for a shorter wait.
TEST_F(HostLockTest, WaitIsNoticedOnceAfterItsDelay) {
  struct Case {
    std::chrono::milliseconds holdFor, noticeAfter;
    bool noticed;
  };
  for (const Case c : {Case{700ms, 150ms, true}, Case{300ms, 5000ms, false}, Case{300ms, 0ms, true},
                       Case{1800ms, 1300ms, true}}) {
    ForgetWorkingDirectoryLockForTesting();
    DirectoryLock result;
    std::chrono::milliseconds took;
    {
      OtherRun other(dir_.path(), c.holdFor);
      took = Lock(c.noticeAfter, result);
    }
    EXPECT_EQ(result, DirectoryLock::Held) << c.noticeAfter.count();
    EXPECT_GE(took, c.holdFor - 50ms) << "it did not wait";
    EXPECT_LT(took, c.holdFor + 5000ms) << "it waited after the other run had ended";
    EXPECT_EQ(err_, c.noticed ? WaitLine() : "") << c.noticeAfter.count();
  }
}

}  // namespace
}  // namespace ravlo
