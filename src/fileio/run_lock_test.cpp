#include "fileio/run_lock.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/host_diagnostics.h"
#include "platform/host_lock.h"
#include "support/scoped.h"
#include "support/scratch_dir.h"

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using ravlo::testing::ScratchDir;

// The notice's words, whatever the system tells of the run that holds the turn.
TEST(WaitNotice, SaysWhatIsKnownOfTheHolder) {
  struct Case {
    TurnHolder holder;
    const char* expected;
  };
  const Case cases[] = {
      {{4711, "bbs"},
       "/srv/bbs: waiting for another run in this directory to finish (process 4711 of user bbs)"},
      {{4711, "1001"},
       "/srv/bbs: waiting for another run in this directory to finish (process 4711 of user "
       "1001)"},
      {{4711, ""}, "/srv/bbs: waiting for another run in this directory to finish (process 4711)"},
      {{0, ""}, "/srv/bbs: waiting for another run in this directory to finish"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WaitNoticeText("/srv/bbs", c.holder), c.expected) << c.holder.pid;
  }
}

// The editor's probe waits for a check that holds the turn and says so at once, on standard
// error, naming the directory and the check's process and user.
// Whether a request for a lock on the file with inode `inode` waits ("->" in /proc/locks, whose
// lines name the file as major:minor:inode).
bool LockRequestWaits(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string file = ":" + std::to_string(inode) + " ";
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos && line.find(file) != std::string::npos) return true;
  }
  return false;
}

TEST(ProbeTurn, WaitIsToldOnStandardErrorAtOnce) {
  ScratchDir dir;
  testing::ScopedWorkingDirectory cwd(dir.path());
  ASSERT_TRUE(cwd.ok());
  ForgetWorkingDirectoryLockForTesting();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t other = fork();
  if (other == 0) {
    close(ready[0]);
    ForgetWorkingDirectoryLockForTesting();
    const char taken = TryLockWorkingDirectory() == DirectoryLock::Held ? 'y' : 'n';
    if (write(ready[1], &taken, 1) != 1) _exit(2);
    // Held until the test's wait for it shows in /proc/locks (a blocked request, "->"), so that
    // a slow machine cannot let the test take the turn without waiting; at most 10 s.
    struct stat lockFile = {};
    stat(WorkingDirectoryLockFile().c_str(), &lockFile);
    for (int i = 0; i < 10000 && !LockRequestWaits(lockFile.st_ino); ++i) {
      std::this_thread::sleep_for(1ms);
    }
    UnlockWorkingDirectory();
    _exit(0);
  }
  close(ready[1]);
  char taken = 0;
  EXPECT_EQ(read(ready[0], &taken, 1), 1);
  close(ready[0]);
  ASSERT_EQ(taken, 'y') << "the other run did not get the turn";

  std::string diagnostics;
  SetDiagnosticCaptureForTesting(&diagnostics);
  TakeProbeTurn();
  SetDiagnosticCaptureForTesting(nullptr);
  EXPECT_TRUE(HoldsWorkingDirectoryLock());
  EndProbeTurn();
  waitpid(other, nullptr, 0);
  ForgetWorkingDirectoryLockForTesting();

  const passwd* user = getpwuid(geteuid());
  const std::string userName = user != nullptr ? user->pw_name : std::to_string(geteuid());
  EXPECT_EQ(diagnostics, "ravlo: " + std::filesystem::current_path().string() +
                             ": waiting for another run in this directory to finish (process " +
                             std::to_string(other) + " of user " + userName + ")\n");
}

}  // namespace
}  // namespace ravlo
