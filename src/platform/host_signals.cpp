#include "platform/host_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/host_run_directory.h"

namespace ravlo {
namespace {

// Shared with the signal handler: a slot's texts are written before it is marked in use (or
// guarded) and freed only while it is not, when the slot is taken again. On the heap, a few bytes
// each: fixed arrays of PATH_MAX would cost every run a fresh page of memory for each slot.
constexpr int kSlots = 4;
const char* volatile gPaths[kSlots] = {};  // relative to gAt: the held run directory, or AT_FDCWD
volatile sig_atomic_t gAt[kSlots] = {AT_FDCWD, AT_FDCWD, AT_FDCWD, AT_FDCWD};
volatile sig_atomic_t gInUse[kSlots] = {};
// A slot's guard: the lock file of the turn it is removed under ("" for none), and whether it is
// guarded at all.
const char* volatile gGuardPaths[kSlots] = {};
volatile sig_atomic_t gGuarded[kSlots] = {};
void (*volatile gRestore)() = nullptr;
volatile sig_atomic_t gChild = 0;
volatile sig_atomic_t gNoted = 0;
volatile sig_atomic_t gPipedBreak = 0;
bool gFileSizeSignalWasDefault = true;
// Set before the terminal's handlers are installed, read only by them.
TerminalSignalHandlers gTerminal = {};

// A copy of `text` for a slot, taking the place of the slot's old one, which the handler no
// longer reads.
void Replace(const char* volatile& slotText, const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  const char* old = slotText;
  // The copy is whole before the handler can find it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slotText = copy;
  delete[] old;
}

// Whether no run holds the turn of the lock file at this moment: there is no such file, or its
// lock can be had. Any other answer counts as held.
bool TurnIsFree(const char* lockFile) {
  if (lockFile[0] == '\0') return false;
  const int fd = open(lockFile, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool free = fcntl(fd, F_SETLK, &lock) == 0;
  close(fd);
  return free;
}

void RemoveRegisteredFiles() {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!gInUse[slot]) continue;
    // A file another run may own now goes only when no run holds the directory's turn.
    if (!gGuarded[slot] || TurnIsFree(gGuardPaths[slot])) {
      unlinkat(static_cast<int>(gAt[slot]), gPaths[slot], 0);
    }
    gInUse[slot] = 0;
  }
}

void OnEndingSignal(int signalNumber) {
  const int savedErrno = errno;
  if (gChild > 0) {
    // The command ends first; the run follows it once it has been waited for. Only the
    // requests to end are the command's too: a timer's tick, a CPU limit or a user signal
    // concern the run alone.
    if (signalNumber == SIGTERM || signalNumber == SIGHUP)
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

// A handler with no blocked signals and no flags (no SA_RESTART: a wait it interrupts ends).
void InstallHandler(int signalNumber, void (*handler)(int), struct sigaction* old = nullptr) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, old);
}

// Installs `handler` unless the parent told us to ignore the signal.
void Catch(int signalNumber, void (*handler)(int)) {
  if (HostSignalIgnored(signalNumber)) return;
  InstallHandler(signalNumber, handler);
}

void NotePipedBreak(int) {
  gPipedBreak = 1;
}

// Only there to interrupt a wait.
void InterruptOnly(int) {}

void OnTerminalStop(int) {
  const int savedErrno = errno;
  if (gTerminal.beforeStop != nullptr) gTerminal.beforeStop();
  HostRaiseWithDefaultAction(SIGTSTP);
  // Continued: the default action took this handler's place.
  InstallHandler(SIGTSTP, OnTerminalStop);
  if (gTerminal.afterStop != nullptr) gTerminal.afterStop();
  errno = savedErrno;
}

void OnTerminalContinue(int) {
  const int savedErrno = errno;
  if (gTerminal.continued != nullptr) gTerminal.continued();
  errno = savedErrno;
}

void OnTerminalResize(int) {
  const int savedErrno = errno;
  if (gTerminal.resized != nullptr) gTerminal.resized();
  errno = savedErrno;
}

sigset_t SetOf(std::initializer_list<int> signalNumbers) {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : signalNumbers) sigaddset(&set, signalNumber);
  return set;
}

// Every signal whose default action ends the process and that a handler may catch, but for
// the program's own faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT), whose state
// is not to be trusted to clean up and whose core dump should show the fault as it stood.
sigset_t EndingSignals() {
  sigset_t set = SetOf({SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                        SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGSYS});
#ifdef SIGPWR
  sigaddset(&set, SIGPWR);
#endif
#ifdef SIGSTKFLT
  sigaddset(&set, SIGSTKFLT);
#endif
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
    sigaddset(&set, signalNumber);
  return set;
}

}  // namespace

bool HostSignalIgnored(int signalNumber) {
  struct sigaction current;
  return sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN;
}

void HostIgnoreFileSizeSignal() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous = {};
  if (sigaction(SIGXFSZ, &ignore, &previous) == 0) {
    gFileSizeSignalWasDefault = previous.sa_handler == SIG_DFL;
  }
}

// A signal the parent ignores stays ignored. One call per signal instead of a look and then a
// change: the handler goes in and the previous action comes back, and where that was "ignore"
// it is put back at once. The signals are blocked meanwhile, so that none reaches the handler
// in between; an ignored one that came then is dropped when "ignore" is put back, as it would
// have been.
void HostInstallEndingSignals() {
  const sigset_t ending = EndingSignals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (sigismember(&ending, signalNumber) != 1) continue;
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    action.sa_mask = ending;
    struct sigaction previous = {};
    if (sigaction(signalNumber, &action, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) sigaction(signalNumber, &previous, nullptr);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

int HostRemoveFileAtSignal(const std::string& path) {
  const HostReached reached = HostReach(path);
  if (reached.path.size() >= PATH_MAX) return -1;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (gInUse[slot]) continue;
    gGuarded[slot] = 0;
    Replace(gPaths[slot], reached.path);
    gAt[slot] = reached.at;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gInUse[slot] = 1;
    return slot;
  }
  return -1;
}

void HostForgetFile(int slot) {
  if (slot >= 0 && slot < kSlots) gInUse[slot] = 0;
}

void HostGuardFileByTurn(int slot, const std::string& lockFile) {
  if (slot < 0 || slot >= kSlots) return;
  gGuarded[slot] = 0;
  Replace(gGuardPaths[slot], lockFile.size() < PATH_MAX ? lockFile : std::string());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gGuarded[slot] = 1;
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

void HostRaiseBrokenPipe() {
  HostEndBySignal(SIGPIPE);
}

const char* HostSignalName(int signalNumber) {
  return strsignal(signalNumber);
}

CommandSignals::CommandSignals() {
  // As system(3) does: Ctrl-C and Ctrl-\ go to the command, not to us, while it runs.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt_);
  sigaction(SIGQUIT, &ignore, &oldQuit_);
  // The ending signals wait until the child is known, so that SIGTERM and SIGHUP reach it and
  // none of them ends the run with the command still running.
  sigset_t blocked = EndingSignals();
  sigaddset(&blocked, SIGCHLD);
  sigprocmask(SIG_BLOCK, &blocked, &oldMask_);
}

CommandSignals::~CommandSignals() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGQUIT, &oldQuit_, nullptr);
  sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
}

void CommandSignals::PrepareChild(posix_spawnattr_t& attributes) const {
  sigset_t defaults = SetOf({SIGINT, SIGQUIT});
  if (gFileSizeSignalWasDefault) sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &oldMask_);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

void CommandSignals::Started(int child) {
  // Meanwhile SIGTERM and SIGHUP are passed on to the command, which is waited for; the other
  // ending signals are noted and end the run after it.
  if (child > 0) {
    HostSetSignalledChild(child);
    childKnown_ = true;
  }
  sigset_t ending = EndingSignals();
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (sigismember(&oldMask_, signalNumber) == 1) sigdelset(&ending, signalNumber);
  }
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

int CommandSignals::Ended() {
  if (!childKnown_) return 0;
  childKnown_ = false;
  return HostSetSignalledChild(0);
}

PipedInputBreak::PipedInputBreak() {
  if (HostSignalIgnored(SIGINT)) return;
  const sigset_t interrupt = SetOf({SIGINT});
  sigprocmask(SIG_BLOCK, &interrupt, &oldMask_);
  InstallHandler(SIGINT, NotePipedBreak, &old_);
  waiting_ = oldMask_;
  sigdelset(&waiting_, SIGINT);
  gPipedBreak = 0;
  active_ = true;
}

PipedInputBreak::~PipedInputBreak() {
  if (!active_) return;
  sigaction(SIGINT, &old_, nullptr);
  sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
}

// Not const: it takes a pending SIGINT from the process, which is the guard's state too.
bool PipedInputBreak::Noted() {  // NOLINT(readability-make-member-function-const)
  if (!active_) return false;
  // A SIGINT that came as the input ended is still pending: ppoll reports a ready descriptor
  // before a signal and puts the mask back without taking it. It is the same break; taken here
  // so that it does not end the run once the mask is back.
  sigset_t pending;
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1) {
    const sigset_t interrupt = SetOf({SIGINT});
    const struct timespec now = {0, 0};
    while (sigtimedwait(&interrupt, nullptr, &now) == SIGINT) gPipedBreak = 1;
  }
  return gPipedBreak != 0;
}

AlarmInterrupts::AlarmInterrupts() {
  InstallHandler(SIGALRM, InterruptOnly, &old_);
}

AlarmInterrupts::~AlarmInterrupts() {
  sigaction(SIGALRM, &old_, nullptr);
}

void HostCatchTerminalSignals(const TerminalSignalHandlers& handlers) {
  gTerminal = handlers;
  Catch(SIGTSTP, OnTerminalStop);
  Catch(SIGCONT, OnTerminalContinue);
  Catch(SIGWINCH, OnTerminalResize);
}

TerminalSignalsHeld::TerminalSignalsHeld() {
  const sigset_t changes = SetOf({SIGCONT, SIGWINCH, SIGTSTP});
  sigprocmask(SIG_BLOCK, &changes, &waiting_);
}

TerminalSignalsHeld::~TerminalSignalsHeld() {
  sigprocmask(SIG_SETMASK, &waiting_, nullptr);
}

void HostStopJob() {
  // Where the job cannot be stopped (SIGTSTP ignored, no job control) the key does nothing.
  if (HostSignalIgnored(SIGTSTP)) return;
  // The whole foreground job stops, as it does when the terminal sends the signal.
  kill(0, SIGTSTP);
}

}  // namespace ravlo
