#include "platform/host_signals.h"

#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ravlo {
namespace {

// Shared with the signal handler, hence plain storage written before it is marked in use.
constexpr int kSlots = 4;
char gPaths[kSlots][PATH_MAX];
volatile sig_atomic_t gInUse[kSlots] = {};
volatile sig_atomic_t gGuard[kSlots] = {-1, -1, -1, -1};
void (*volatile gRestore)() = nullptr;
volatile sig_atomic_t gChild = 0;
volatile sig_atomic_t gNoted = 0;

void RemoveRegisteredFiles() {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!gInUse[slot]) continue;
    // A file another run may own now goes only when that run does not hold the directory.
    if (gGuard[slot] < 0 || flock(gGuard[slot], LOCK_EX | LOCK_NB) == 0) unlink(gPaths[slot]);
    gInUse[slot] = 0;
  }
}

void OnEndingSignal(int signalNumber) {
  const int savedErrno = errno;
  if (gChild > 0) {
    // The command ends first; the run follows it once it has been waited for.
    kill(static_cast<pid_t>(gChild), signalNumber);
    gNoted = signalNumber;
    errno = savedErrno;
    return;
  }
  RemoveRegisteredFiles();
  if (gRestore != nullptr) gRestore();
  // The signal is blocked while its handler runs: with the default action back it ends the
  // process as soon as the handler returns.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  errno = savedErrno;
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

bool HostSignalIgnored(int signalNumber) {
  struct sigaction current;
  return sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN;
}

void HostInstallEndingSignals() {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    if (HostSignalIgnored(signalNumber)) continue;
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    action.sa_mask = EndingSignals();
    sigaction(signalNumber, &action, nullptr);
  }
}

int HostRemoveFileAtSignal(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (gInUse[slot]) continue;
    std::memcpy(gPaths[slot], path.c_str(), path.size() + 1);
    gGuard[slot] = -1;
    gInUse[slot] = 1;
    return slot;
  }
  return -1;
}

void HostForgetFile(int slot) {
  if (slot >= 0 && slot < kSlots) gInUse[slot] = 0;
}

void HostGuardFileByLock(int slot, int lockFd) {
  if (slot >= 0 && slot < kSlots) gGuard[slot] = lockFd;
}

void HostSetSignalRestore(void (*restore)()) {
  gRestore = restore;
}

int HostSetSignalledChild(int child) {
  const sigset_t ending = EndingSignals();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &ending, &old);
  gChild = child;
  int noted = 0;
  if (child == 0) {
    noted = gNoted;
    gNoted = 0;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return noted;
}

void HostRaiseWithDefaultAction(int signalNumber) {
  signal(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signalNumber);
}

void HostEndBySignal(int signalNumber) {
  RemoveRegisteredFiles();
  if (gRestore != nullptr) gRestore();
  HostRaiseWithDefaultAction(signalNumber);
  // A signal that does not end a process (it cannot be one of ours): end all the same.
  std::_Exit(128 + signalNumber);
}

}  // namespace ravlo
