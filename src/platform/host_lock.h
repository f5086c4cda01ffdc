// Runs in one working directory taking turns: a kernel record lock (fcntl) on a lock file of the
// running user's own, one per working directory, named by the directory's identity (device and
// inode) and kept in a directory that only that user may write. Nobody else can take or hold
// the turn: another user may read or write the working directory, but not open the lock file.
// The kernel drops the lock when the process ends, however it ends; the file is removed by the
// run that holds it as its turn ends. No lock file is ever made in the working directory.
//
// Where the lock files are: the first of these whose directory can be used, each checked before
// use (no link, a directory owned by the running user that nobody else may write; made with mode
// 0700 when missing):
//   /dev/shm/ravlo-<uid>        shared by every process of the host, systemd units included
//                               (PrivateTmp= leaves /dev/shm alone, PrivateDevices= mounts it)
//   $XDG_RUNTIME_DIR/ravlo      where no /dev/shm can be used
//   /run/user/<uid>/ravlo
//   /tmp/ravlo-<uid>
// A place whose directory is there but is not the running user's own (made by another user, a
// link, writable by others), or whose lock file is not, gives no turn: the runs of one user must
// all meet in one place, so there is no falling back to the next one then.
#pragma once

#include <chrono>
#include <string>

namespace ravlo {

enum class DirectoryLock {
  Held,         // this process holds the turn
  Busy,         // another process holds it
  Unavailable,  // no turn can be had here (TurnProblem says why)
};

// Takes the turn without waiting. Already held: Held.
DirectoryLock TryLockWorkingDirectory();

// Who holds the turn, as far as the system tells: the process (0 when it does not say) and its
// user's name, or number where the password file names none ("" when the process cannot be
// looked at, as under hidepid=).
struct TurnHolder {
  long pid = 0;
  std::string user;
};

// Told once, when a wait for the turn has lasted as long as asked.
using TurnWaitNotice = void (*)(const TurnHolder& holder);

// Takes the turn, waiting as long as another process holds it. When the wait has lasted
// `noticeAfter` (zero: at once), `notice` (may be null) is told who holds the turn, once.
DirectoryLock LockWorkingDirectory(std::chrono::milliseconds noticeAfter, TurnWaitNotice notice);

// Gives the turn up (its lock file goes); nothing when it is not held.
void UnlockWorkingDirectory();

bool HoldsWorkingDirectoryLock();

// Why the last attempt gave no turn: the place, in words, and the errno that stands for it.
struct TurnProblem {
  std::string why;  // "/dev/shm/ravlo-1000: belongs to user 0, not to user 1000"
  int error = 0;
};
TurnProblem LastTurnProblem();

// The lock file of the working directory's turn: "" before the first attempt or when no place
// could be used. An ending signal checks by it whether another run holds the turn.
std::string WorkingDirectoryLockFile();

// Tests change the working directory: gives up the turn and forgets where it was.
void ForgetWorkingDirectoryLockForTesting();

}  // namespace ravlo
