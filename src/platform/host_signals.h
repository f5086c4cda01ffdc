// SIGTERM, SIGHUP and SIGINT: the signals that end a run from outside. The run ends by the same
// signal, as the sender expects, but leaves nothing of its own behind: a file being replaced is
// only a temporary file, which goes, and so does the scratch listing; a command that is running
// gets the signal too and is waited for first. SIGINT never gets that far: the console takes it
// as the break while a question waits, and a command's start ignores it while the command runs.
#pragma once

#include <string>

namespace ravlo {

// Whether the signal is ignored, or its disposition cannot be read. A signal the parent told us
// to ignore stays ignored: no handler of ours is installed over it.
bool HostSignalIgnored(int signalNumber);

// Installs the handler for SIGTERM, SIGHUP and SIGINT (a signal the parent ignored stays
// ignored).
void HostInstallEndingSignals();

// A file of the run's own that an ending signal removes; returns its slot for HostForgetFile.
// At most a few are registered at a time; -1 when there is no room.
int HostRemoveFileAtSignal(const std::string& path);
// The file is no longer the run's own to remove (it was deleted, or took its final place).
void HostForgetFile(int slot);
// The file in `slot` may become another process's (the scratch listing once the run has given
// the working directory back): from now on an ending signal removes it only when the flock on
// `lockFd` can be had at that moment, that is when no other run holds the directory. -1: always.
void HostGuardFileByLock(int slot, int lockFd);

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

}  // namespace ravlo
