// Runs in one working directory taking turns: a kernel lock (flock) on the directory itself,
// which the kernel drops when the process ends, however it ends. No lock file is made.
#pragma once

#include <chrono>

namespace ravlo {

enum class DirectoryLock {
  Held,         // this process holds the lock
  Busy,         // another process holds it
  Unavailable,  // the directory cannot be opened for locking; runs here do not take turns
};

// Takes the lock without waiting. Already held: Held.
DirectoryLock TryLockWorkingDirectory();

// Takes the lock, waiting as long as another process holds it. When the wait has lasted
// `noticeAfter` (zero: at once), one line on standard error says what the run waits for.
DirectoryLock LockWorkingDirectory(std::chrono::milliseconds noticeAfter);

// Gives the lock up; nothing when it is not held.
void UnlockWorkingDirectory();

bool HoldsWorkingDirectoryLock();

// The descriptor the lock is taken on, for a check in a signal handler; -1 when there is none.
int WorkingDirectoryLockDescriptor();

// Tests change the working directory: gives up the lock and forgets the directory it was on.
void ForgetWorkingDirectoryLockForTesting();

}  // namespace ravlo
