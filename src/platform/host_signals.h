// Every signal disposition and signal mask of the program is set here; the rest of the host
// layer calls the named functions below. The table says which signal is set where and why.
//
// What Ctrl-C does:
//   at a typed question (raw mode) the terminal sends no signal: byte 3 is the break key;
//   while a piped question waits, SIGINT is noted and is the same break (PipedInputBreak);
//   while a command runs, it goes to the command only (CommandSignals);
//   at any other moment it ends the run as SIGTERM and SIGHUP do (HostInstallEndingSignals).
// A signal the parent told us to ignore stays ignored at every one of these moments.
//
// Which signal is set where, at which moment, to what, and why:
//
// SIGTERM SIGHUP SIGINT   HostInstallEndingSignals, at the start (HostPrepareProcess): a handler.
// SIGQUIT SIGPIPE SIGALRM
// SIGUSR1 SIGUSR2 SIGXCPU
// SIGVTALRM SIGPROF SIGIO (SIGPOLL) SIGSYS SIGPWR SIGSTKFLT SIGRTMIN..SIGRTMAX
//     Every catchable signal whose default action ends the process, but for the program's own
//     faults (below). The run ends by the same signal, as the sender expects (the same exit
//     status, and the core dump of SIGQUIT, SIGXCPU and SIGSYS where the limit allows one), its
//     own files removed and the terminal put back first. While a command runs SIGTERM and SIGHUP
//     are passed on to the command, the others noted; the run ends by the signal once the
//     command has been waited for.
// SIGSEGV SIGBUS SIGFPE    never touched: their default action.
// SIGILL SIGTRAP SIGABRT
//     A fault of the program itself: its state is not to be trusted to clean up, and the core
//     dump shows the fault where it happened.
// SIGXFSZ                 HostIgnoreFileSizeSignal, at the start (HostPrepareProcess): ignored.
//     A write beyond the file-size limit fails (EFBIG) instead of killing the run.
// SIGINT                  PipedInputBreak, while a piped line is waited for (HostReadInputLine):
//                         a handler that notes it; blocked but while waiting; one still pending
//                         when the line or the input ends is taken (sigtimedwait) as noted.
//     Ctrl-C at a piped question is the same break as at a typed one, and cannot slip in
//     between the look at the note and the wait, nor be lost to an input that ends at once.
// SIGINT SIGQUIT          CommandSignals, while a command runs (SpawnAndWait): ignored here,
//                         their default action in the child.
//     As system(3): the keyboard's signals are the command's while it runs.
// the ending signals      CommandSignals, from before the command starts until it is known:
//                         blocked.
//     So that SIGTERM and SIGHUP reach the command, and none ends the run while it runs (see
//     the first row).
// SIGCHLD                 CommandSignals, while a command runs: blocked.
//     The wait takes the command's end.
// SIGXFSZ                 CommandSignals, in the command's start: its default action, when it
//                         had that at the start.
//     A command gets the disposition the program was given, not the one it uses itself.
// SIGPIPE                 HostRaiseBrokenPipe, when standard output refuses a write with EPIPE
//                         (the signal ignored by the parent, or blocked): the run's files
//                         removed, then its default action, raised.
//     The run ends as any writer of a pipeline whose reader went away, also where the parent
//     ignored the signal, and cleans up as after the signal itself (first row).
// SIGALRM                 AlarmInterrupts, while waiting for the directory's turn until the
//                         notice is due (LockWorkingDirectory): a handler without SA_RESTART.
//     The interval timer's tick ends the kernel's wait, so that the notice is written in time.
// SIGTSTP                 HostCatchTerminalSignals, from the first raw mode or the first output
//                         to a terminal (InstallTerminalRestore): a handler.
//     The terminal has its own settings while the job is stopped, raw mode and a redraw once it
//     is continued.
// SIGCONT                 HostCatchTerminalSignals (as SIGTSTP): a handler.
//     Raw mode back after any stop (SIGSTOP too, which cannot be seen coming), and a redraw.
// SIGWINCH                HostCatchTerminalSignals (as SIGTSTP): a handler.
//     A redraw at the terminal's new width.
// SIGTSTP SIGCONT SIGWINCH
//                         TerminalSignalsHeld, while keys are read (ReadTerminalBytes): blocked
//                         but while waiting.
//     None of them slips in between the look at what they note and the wait.
// SIGTSTP (sent)          HostStopJob, on Ctrl-Z read in raw mode: sent to the whole job.
//     The job stops as the terminal would stop it outside raw mode.
// every signal            The second search thread, as it starts (host_thread.cpp): blocked in
//                         that thread for its life.
//     The handlers above run in the main thread, which owns the terminal, the files and the
//     command.
//
// Every handler is async-signal-safe, leaves errno as it found it and is installed only over a
// disposition the parent did not set to ignore (HostSignalIgnored).
#pragma once

#include <signal.h>
#include <spawn.h>

#include <string>

namespace ravlo {

// Whether the signal is ignored, or its disposition cannot be read. A signal the parent told us
// to ignore stays ignored: no handler of ours is installed over it.
bool HostSignalIgnored(int signalNumber);

// The signals that end a run (the table above: SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGXCPU, ...).
// The run ends by the same signal, as the sender expects, but leaves nothing of its own behind:
// a file being replaced is only a temporary file, which goes, and so does the scratch listing;
// a command that is running is waited for first (and gets SIGTERM and SIGHUP too). Installs
// their handler (a signal the parent ignored stays ignored).
void HostInstallEndingSignals();

// Ignores SIGXFSZ, so that a write beyond the file-size limit fails with EFBIG instead of killing
// the run, and remembers whether it had its default action for the commands run later.
void HostIgnoreFileSizeSignal();

// A file of the run's own that an ending signal removes; returns its slot for HostForgetFile.
// At most a few are registered at a time; -1 when there is no room.
int HostRemoveFileAtSignal(const std::string& path);
// The file is no longer the run's own to remove (it was deleted, or took its final place).
void HostForgetFile(int slot);
// The file in `slot` may become another process's (the scratch listing once the run has given
// the working directory back): from now on an ending signal removes it only when no run holds
// the turn of `lockFile` at that moment (there is no such file, or its lock can be had). An empty
// `lockFile`: never.
void HostGuardFileByTurn(int slot, const std::string& lockFile);

// Something to undo before an ending signal takes its course (the terminal's settings); it must
// be async-signal-safe. One only.
void HostSetSignalRestore(void (*restore)());

// While a command runs under `child`, an ending signal is passed on to it and noted instead of
// ending the run; 0 when no command runs. Returns the signal noted meanwhile (0 for none) when
// the child is cleared.
int HostSetSignalledChild(int child);

// Takes the default action of `signalNumber` now, also from inside its own handler: the
// disposition back to SIG_DFL, the signal unblocked and raised. Async-signal-safe. Returns when
// that action does not end the process (a stop, once the job is continued).
void HostRaiseWithDefaultAction(int signalNumber);

// Ends the run by `signalNumber` now: the registered files removed, the restore done, the
// signal's default action taken.
[[noreturn]] void HostEndBySignal(int signalNumber);

// Standard output's reader went away (EPIPE): the run ends by SIGPIPE now, as HostEndBySignal
// ends it, even where the parent ignored or blocked the signal.
[[noreturn]] void HostRaiseBrokenPipe();

// The description of a signal, for a diagnostic ("Terminated"); null when there is none.
const char* HostSignalName(int signalNumber);

// The signals of a command run: while it lives SIGINT and SIGQUIT are ignored and SIGCHLD,
// SIGTERM and SIGHUP are blocked; then the dispositions and the mask are as before.
class CommandSignals {
 public:
  CommandSignals();
  ~CommandSignals();
  CommandSignals(const CommandSignals&) = delete;
  CommandSignals& operator=(const CommandSignals&) = delete;

  // The child's signals: SIGINT, SIGQUIT (and SIGXFSZ when it had its default action at the
  // start) back to their default action, the mask the program had before.
  void PrepareChild(posix_spawnattr_t& attributes) const;
  // The command started as `child` (0: it could not be started). SIGTERM and SIGHUP are let in:
  // from now on they are passed on to the child.
  void Started(int child);
  // The child has been waited for: returns the ending signal noted meanwhile (0 for none), by
  // which the run ends once these dispositions are undone.
  int Ended();

 private:
  struct sigaction oldInt_ = {};
  struct sigaction oldQuit_ = {};
  sigset_t oldMask_ = {};
  bool childKnown_ = false;
};

// While a piped question waits, SIGINT (Ctrl-C at the terminal the run was started from) is
// noted instead of ending the run, so that it is the same break as Ctrl-C typed at a question.
// It is kept blocked but while waiting, so that it cannot slip in between a look and a read. A
// SIGINT the parent told us to ignore stays ignored (and nothing is caught).
class PipedInputBreak {
 public:
  PipedInputBreak();
  ~PipedInputBreak();
  PipedInputBreak(const PipedInputBreak&) = delete;
  PipedInputBreak& operator=(const PipedInputBreak&) = delete;

  // Whether SIGINT came since the guard was made, also one still pending (which is taken).
  bool Noted();
  // The mask to wait under (ppoll), which lets SIGINT in; null when nothing is caught.
  const sigset_t* WaitingMask() const { return active_ ? &waiting_ : nullptr; }

 private:
  bool active_ = false;
  struct sigaction old_ = {};
  sigset_t oldMask_ = {};
  sigset_t waiting_ = {};
};

// While it lives, SIGALRM interrupts what the process waits in (EINTR: its handler does nothing
// and is installed without SA_RESTART) instead of ending the process; then the disposition
// before is back.
class AlarmInterrupts {
 public:
  AlarmInterrupts();
  ~AlarmInterrupts();
  AlarmInterrupts(const AlarmInterrupts&) = delete;
  AlarmInterrupts& operator=(const AlarmInterrupts&) = delete;

 private:
  struct sigaction old_ = {};
};

// What the terminal code does around the terminal's signals; each must be async-signal-safe.
struct TerminalSignalHandlers {
  void (*beforeStop)();  // SIGTSTP, just before the job stops
  void (*afterStop)();   // once the job is continued after that stop
  void (*continued)();   // SIGCONT, after any stop (SIGSTOP too)
  void (*resized)();     // SIGWINCH
};
// Catches SIGTSTP, SIGCONT and SIGWINCH for `handlers` (each unless the parent ignored it).
void HostCatchTerminalSignals(const TerminalSignalHandlers& handlers);

// While it lives, SIGTSTP, SIGCONT and SIGWINCH are blocked but while waiting (ppoll with
// WaitingMask()), so that none of them slips in between a look at what they note and the wait.
class TerminalSignalsHeld {
 public:
  TerminalSignalsHeld();
  ~TerminalSignalsHeld();
  TerminalSignalsHeld(const TerminalSignalsHeld&) = delete;
  TerminalSignalsHeld& operator=(const TerminalSignalsHeld&) = delete;

  const sigset_t* WaitingMask() const { return &waiting_; }

 private:
  sigset_t waiting_ = {};
};

// Ctrl-Z read in raw mode: stops the whole foreground job, as the terminal would outside raw
// mode, unless SIGTSTP is ignored (no job control). Returns once the job is continued.
void HostStopJob();

}  // namespace ravlo
