#include "platform/host_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace ravlo {
namespace {

using ravlo::testing::ScratchDir;

// Each case runs in a child process, which the ending signal is to end.
class EndingSignals : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(EndingSignals, RemoveTheRunsOwnFilesAndEndByTheSignal) {
  dir_.Write("temporary", "half written");
  dir_.Write("listing", "A.B\r\n");
  dir_.Write("forgotten", "kept");
  const std::string temporary = dir_ / "temporary", listing = dir_ / "listing",
                    forgotten = dir_ / "forgotten";
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    EXPECT_EXIT(
        {
          HostInstallEndingSignals();
          HostRemoveFileAtSignal(temporary);
          HostRemoveFileAtSignal(listing);
          HostForgetFile(HostRemoveFileAtSignal(forgotten));
          raise(signalNumber);
          _exit(0);
        },
        ::testing::KilledBySignal(signalNumber), "");
    EXPECT_FALSE(dir_.Exists("temporary"));
    EXPECT_FALSE(dir_.Exists("listing"));
    EXPECT_EQ(dir_.Read("forgotten"), "kept");
    dir_.Write("temporary", "half written");
    dir_.Write("listing", "A.B\r\n");
  }
}

// Every other catchable signal whose default action ends the process ends the run the same way:
// its files removed first, then ended by that very signal (a core dump where it makes one; none
// here, the limit is 0).
TEST_F(EndingSignals, EveryCatchableEndingSignalRemovesTheFilesFirst) {
  const std::string listing = dir_ / "listing";
  std::vector<int> signals = {SIGQUIT, SIGPIPE,   SIGALRM,  SIGUSR1,      SIGUSR2,
                              SIGXCPU, SIGVTALRM, SIGPROF,  SIGIO,        SIGSYS,
                              SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
  for (int signalNumber : signals) {
    dir_.Write("listing", "A.B\r\n");
    EXPECT_EXIT(
        {
          const struct rlimit noCore = {};
          setrlimit(RLIMIT_CORE, &noCore);
          signal(signalNumber, SIG_DFL);
          HostInstallEndingSignals();
          HostRemoveFileAtSignal(listing);
          raise(signalNumber);
          _exit(0);
        },
        ::testing::KilledBySignal(signalNumber), "")
        << strsignal(signalNumber);
    EXPECT_FALSE(dir_.Exists("listing")) << strsignal(signalNumber);
  }
}

// The run's side of a command that gets SIGTERM: noted, passed on, waited for, then the end.
[[noreturn]] void RunACommandThatGetsSigterm(const std::string& listing) {
  HostInstallEndingSignals();
  HostRemoveFileAtSignal(listing);
  // The child takes the default action, as a program started by exec does.
  sigset_t term;
  sigset_t old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &old);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    pause();
    _exit(0);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  HostSetSignalledChild(child);
  raise(SIGTERM);                                    // passed on to the child, which it ends
  if (access(listing.c_str(), F_OK) != 0) _exit(1);  // not removed yet
  waitpid(child, nullptr, 0);
  const int noted = HostSetSignalledChild(0);
  if (noted != SIGTERM) _exit(2);
  HostEndBySignal(noted);
}

// While a command runs the signal is the command's: it is noted, and the run goes on until the
// command has been waited for; then it ends by that signal.
TEST_F(EndingSignals, WhileAChildRunsAreNotedAndEndTheRunAfterIt) {
  dir_.Write("listing", "A.B\r\n");
  EXPECT_EXIT(RunACommandThatGetsSigterm(dir_ / "listing"), ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(dir_.Exists("listing"));
}

// A signal the parent told the program to ignore stays ignored (SIGHUP under nohup, SIGINT in a
// job started in the background by a shell without job control).
TEST_F(EndingSignals, IgnoredAtTheStartStayIgnored) {
  dir_.Write("listing", "A.B\r\n");
  const std::string listing = dir_ / "listing";
  for (int signalNumber : {SIGHUP, SIGINT}) {
    EXPECT_EXIT(
        {
          signal(signalNumber, SIG_IGN);
          HostInstallEndingSignals();
          HostRemoveFileAtSignal(listing);
          raise(signalNumber);
          _exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_TRUE(dir_.Exists("listing"));
  }
}

// The ending signals are held back only while their handlers go in: the caller's mask is
// what it was, one it blocked included, and a signal that came meanwhile is acted on after.
TEST_F(EndingSignals, InstallingLeavesTheCallersMaskAsItWas) {
  const std::string listing = dir_ / "listing";
  dir_.Write("listing", "A.B\r\n");
  EXPECT_EXIT(
      {
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        sigprocmask(SIG_BLOCK, &usr1, nullptr);
        HostInstallEndingSignals();
        sigset_t now;
        sigprocmask(SIG_BLOCK, nullptr, &now);
        if (sigismember(&now, SIGUSR1) != 1) _exit(1);
        if (sigismember(&now, SIGTERM) != 0 || sigismember(&now, SIGHUP) != 0) _exit(2);
        HostRemoveFileAtSignal(listing);
        raise(SIGTERM);
        _exit(3);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(dir_.Exists("listing"));
}

// A slot forgotten and taken again names the new file only; a guard given to a slot and then
// given again names the later lock file only (here one whose turn is held, so the file stays).
TEST_F(EndingSignals, SlotsTakenAgainNameTheirNewFiles) {
  const std::string first = dir_ / "first", second = dir_ / "second", guarded = dir_ / "guarded",
                    held = dir_ / "held.lock";
  dir_.Write("held.lock", "");
  for (const char* name : {"first", "second", "guarded"}) dir_.Write(name, "A.B\r\n");
  EXPECT_EXIT(
      {
        HostInstallEndingSignals();
        HostForgetFile(HostRemoveFileAtSignal(first));
        HostRemoveFileAtSignal(second);
        const int slot = HostRemoveFileAtSignal(guarded);
        HostGuardFileByTurn(slot, dir_ / "free.lock");
        HostGuardFileByTurn(slot, held);
        // Another process holds the turn of held.lock until this one has ended.
        const pid_t parent = getpid();
        if (fork() == 0) {
          const int fd = open(held.c_str(), O_RDWR);
          struct flock lock = {};
          lock.l_type = F_WRLCK;
          lock.l_whence = SEEK_SET;
          fcntl(fd, F_SETLK, &lock);
          while (getppid() == parent) usleep(1000);
          _exit(0);
        }
        for (int tries = 0; tries < 1000; ++tries) {
          const int fd = open(held.c_str(), O_RDWR);
          struct flock probe = {};
          probe.l_type = F_WRLCK;
          probe.l_whence = SEEK_SET;
          fcntl(fd, F_GETLK, &probe);
          close(fd);
          if (probe.l_type != F_UNLCK) break;
          usleep(2000);
        }
        raise(SIGTERM);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(dir_.Exists("first"));
  EXPECT_FALSE(dir_.Exists("second"));
  EXPECT_TRUE(dir_.Exists("guarded"));
}

// A slot that HostRemoveFileAtSignal never gave (below the first, or the first beyond the last
// it gives) changes nothing: forgetting or guarding it leaves every slot that was given as it
// was. The slots given are counted by filling them.
TEST_F(EndingSignals, SlotsNeverGivenAreLeftAlone) {
  constexpr int kEnough = 64;
  for (int i = 0; i < kEnough; ++i) dir_.Write("file" + std::to_string(i), "A.B\r\n");
  EXPECT_EXIT(
      {
        HostInstallEndingSignals();
        int slots = 0;
        while (slots < kEnough &&
               HostRemoveFileAtSignal(dir_ / ("file" + std::to_string(slots))) == slots) {
          ++slots;
        }
        // Three slots at least: one guarded, one forgotten, one removed.
        if (slots < 3 || slots == kEnough) _exit(2);
        for (const int never : {-1, slots, INT_MIN, INT_MAX}) {
          HostForgetFile(never);
          HostGuardFileByTurn(never, "");
        }
        HostGuardFileByTurn(0, "");  // never removed now
        HostForgetFile(1);
        raise(SIGTERM);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(dir_.Exists("file0"));
  EXPECT_TRUE(dir_.Exists("file1"));
  EXPECT_FALSE(dir_.Exists("file2"));
}

}  // namespace
}  // namespace ravlo
