#include "platform/host_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped.h"
#include "support/scratch_dir.h"

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using ravlo::testing::ScratchDir;

// Another run in the same directory: a child process that takes the turn and holds it for
// `holdFor`, then ends its turn as a run does.
class OtherRun {
 public:
  explicit OtherRun(std::chrono::milliseconds holdFor) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      ForgetWorkingDirectoryLockForTesting();
      const char taken = TryLockWorkingDirectory() == DirectoryLock::Held ? 'y' : 'n';
      if (write(ready[1], &taken, 1) != 1) _exit(2);
      std::this_thread::sleep_for(holdFor);
      UnlockWorkingDirectory();
      _exit(0);
    }
    close(ready[1]);
    char taken = 0;
    EXPECT_EQ(read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y') << "the other run did not get the turn";
    close(ready[0]);
  }
  ~OtherRun() { waitpid(pid_, nullptr, 0); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

std::string OwnUserName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : std::to_string(geteuid());
}

// The notices a wait gave, as the lock told them.
std::vector<TurnHolder> gNotices;

void RecordNotice(const TurnHolder& holder) {
  gNotices.push_back(holder);
}

class HostLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cwd_.ok());
    ForgetWorkingDirectoryLockForTesting();
  }
  void TearDown() override { ForgetWorkingDirectoryLockForTesting(); }

  // Takes the lock with standard error captured and the notices recorded; returns how long it
  // took.
  std::chrono::milliseconds Lock(std::chrono::milliseconds noticeAfter, DirectoryLock& result) {
    gNotices.clear();
    std::fflush(stderr);
    const int saved = dup(2);
    const int err = open((capture_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    close(err);
    const auto start = std::chrono::steady_clock::now();
    result = LockWorkingDirectory(noticeAfter, RecordNotice);
    const auto took = std::chrono::steady_clock::now() - start;
    dup2(saved, 2);
    close(saved);
    err_ = capture_.Read("err");
    return std::chrono::duration_cast<std::chrono::milliseconds>(took);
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
  EXPECT_TRUE(gNotices.empty());
  // Held by us: taking it again is not a wait.
  EXPECT_EQ(TryLockWorkingDirectory(), DirectoryLock::Held);
  // The lock file is the running user's own, in a directory of its own, and named by the
  // working directory's identity; nothing is made in the working directory.
  const std::string file = WorkingDirectoryLockFile();
  struct stat directory, lock, place;
  ASSERT_EQ(stat(".", &directory), 0);
  EXPECT_EQ(std::filesystem::path(file).filename().string(),
            "turn-" + std::to_string(directory.st_dev) + "-" + std::to_string(directory.st_ino));
  ASSERT_EQ(lstat(file.c_str(), &lock), 0) << file;
  EXPECT_TRUE(S_ISREG(lock.st_mode));
  EXPECT_EQ(lock.st_mode & 07777, 0600u);
  EXPECT_EQ(lock.st_uid, geteuid());
  ASSERT_EQ(lstat(std::filesystem::path(file).parent_path().c_str(), &place), 0);
  EXPECT_TRUE(S_ISDIR(place.st_mode));
  EXPECT_EQ(place.st_mode & 07777, 0700u);
  EXPECT_EQ(place.st_uid, geteuid());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  // Its turn ends with its file.
  UnlockWorkingDirectory();
  EXPECT_FALSE(HoldsWorkingDirectoryLock());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HostLockTest, BusyDirectoryIsNotTakenWithoutWaiting) {
  OtherRun other(300ms);
  EXPECT_EQ(TryLockWorkingDirectory(), DirectoryLock::Busy);
  EXPECT_FALSE(HoldsWorkingDirectoryLock());
}

// A flock on the directory itself, which any user who may read it can take, holds up nothing.
TEST_F(HostLockTest, LockOnTheDirectoryItselfIsNoTurn) {
  const int other = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(TryLockWorkingDirectory(), DirectoryLock::Held);
  close(other);
}

// The notice comes once, when the wait has lasted as long as asked, and not for a shorter wait;
// it tells which process of which user holds the turn. The lock itself writes nothing: the
// words are the caller's. A delay of whole seconds comes as one as well (the first tick of its
// timer has no microseconds).
TEST_F(HostLockTest, WaitIsNoticedOnceAfterItsDelay) {
  struct Case {
    std::chrono::milliseconds holdFor, noticeAfter;
    bool noticed;
  };
  for (const Case c : {Case{700ms, 150ms, true}, Case{300ms, 5000ms, false}, Case{300ms, 0ms, true},
                       Case{1800ms, 1300ms, true}, Case{1600ms, 1000ms, true}}) {
    ForgetWorkingDirectoryLockForTesting();
    DirectoryLock result;
    std::chrono::milliseconds took;
    pid_t holder = 0;
    {
      OtherRun other(c.holdFor);
      holder = other.pid();
      took = Lock(c.noticeAfter, result);
    }
    EXPECT_EQ(result, DirectoryLock::Held) << c.noticeAfter.count();
    EXPECT_GE(took, c.holdFor - 50ms) << "it did not wait";
    EXPECT_LT(took, c.holdFor + 5000ms) << "it waited after the other run had ended";
    EXPECT_EQ(err_, "") << c.noticeAfter.count();
    ASSERT_EQ(gNotices.size(), c.noticed ? 1u : 0u) << c.noticeAfter.count();
    if (!c.noticed) continue;
    EXPECT_EQ(gNotices[0].pid, holder) << c.noticeAfter.count();
    EXPECT_EQ(gNotices[0].user, OwnUserName()) << c.noticeAfter.count();
  }
}

}  // namespace
}  // namespace ravlo
