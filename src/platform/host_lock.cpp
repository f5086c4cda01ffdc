#include "platform/host_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host_diagnostics.h"
#include "platform/host_paths.h"
#include "platform/host_signals.h"

namespace ravlo {
namespace {

int gLockFd = -1;
bool gHeld = false;
int gOpenError = 0;  // why the directory could not be opened
int gLockError = 0;  // why the kernel refused the lock

// The directory, opened once; kept above the standard descriptors so that no console stream
// can land on it, and never handed to a command (the dialler must not keep our turn).
int DirectoryFd() {
  if (gLockFd >= 0 || gOpenError != 0) return gLockFd;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 && fd <= STDERR_FILENO) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = moved;
  }
  if (fd < 0) gOpenError = errno;
  gLockFd = fd;
  return gLockFd;
}

void ErrorLine(const std::string& text) {
  HostWriteDiagnostic(HostWorkingDirectory().value_or(".") + ": " + text);
}

// One attempt; EINTR is returned to the caller, which decides whether to go on waiting.
int Flock(int operation) {
  return flock(gLockFd, operation) == 0 ? 0 : errno;
}

DirectoryLock Result(int error) {
  if (error == 0) {
    gHeld = true;
    return DirectoryLock::Held;
  }
  if (error == EWOULDBLOCK) return DirectoryLock::Busy;
  gLockError = error;
  return DirectoryLock::Unavailable;
}

// Waits in the kernel. An interval timer interrupts the wait until the notice is due; it keeps
// ticking, so a tick that comes just before the wait starts cannot make the notice wait for ever.
DirectoryLock WaitWithNotice(std::chrono::milliseconds noticeAfter) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point due = Clock::now() + noticeAfter;
  const AlarmInterrupts ticks;  // each tick ends the wait (EINTR)
  itimerval timer{}, oldTimer{};
  const auto first = std::chrono::duration_cast<std::chrono::microseconds>(noticeAfter);
  timer.it_value.tv_sec = static_cast<time_t>(first.count() / 1000000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(first.count() % 1000000);
  timer.it_interval.tv_usec = 100000;
  setitimer(ITIMER_REAL, &timer, &oldTimer);

  bool noticed = false;
  int error = 0;
  for (;;) {
    error = Flock(LOCK_EX);
    if (error != EINTR) break;
    if (!noticed && Clock::now() >= due) {
      noticed = true;
      const itimerval off{};
      setitimer(ITIMER_REAL, &off, nullptr);
      ErrorLine("waiting for another run in this directory to finish");
    }
  }
  setitimer(ITIMER_REAL, &oldTimer, nullptr);
  return Result(error);
}

}  // namespace

DirectoryLock TryLockWorkingDirectory() {
  if (gHeld) return DirectoryLock::Held;
  if (DirectoryFd() < 0) return DirectoryLock::Unavailable;
  int error = EINTR;
  while (error == EINTR) error = Flock(LOCK_EX | LOCK_NB);
  return Result(error);
}

DirectoryLock LockWorkingDirectory(std::chrono::milliseconds noticeAfter) {
  const DirectoryLock now = TryLockWorkingDirectory();
  if (now == DirectoryLock::Unavailable) {
    ErrorLine(std::string("cannot lock the working directory (") +
              std::strerror(gOpenError != 0 ? gOpenError : gLockError) +
              "); runs here do not take turns");
  }
  if (now != DirectoryLock::Busy) return now;
  if (noticeAfter.count() > 0) return WaitWithNotice(noticeAfter);
  ErrorLine("waiting for another run in this directory to finish");
  int error = EINTR;
  while (error == EINTR) error = Flock(LOCK_EX);
  return Result(error);
}

void UnlockWorkingDirectory() {
  if (!gHeld) return;
  flock(gLockFd, LOCK_UN);
  gHeld = false;
}

bool HoldsWorkingDirectoryLock() {
  return gHeld;
}

int WorkingDirectoryLockDescriptor() {
  return gLockFd;
}

void ForgetWorkingDirectoryLockForTesting() {
  if (gLockFd >= 0) close(gLockFd);
  gLockFd = -1;
  gHeld = false;
  gOpenError = 0;
  gLockError = 0;
}

}  // namespace ravlo
