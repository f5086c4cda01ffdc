#include "fileio/run_lock.h"

#include <chrono>

#include "platform/host_commands.h"
#include "platform/host_lock.h"

namespace ravlo {

void TakeCheckTurn() {
  LockWorkingDirectory(std::chrono::minutes(1));
}

void TakeProbeTurn() {
  LockWorkingDirectory(std::chrono::milliseconds(0));
}

void EndProbeTurn() {
  // From now on the listing may be a check's: a signal that ends us removes it only while no
  // check holds the directory.
  GuardCommandOutputByLock(WorkingDirectoryLockDescriptor());
  UnlockWorkingDirectory();
}

bool TakeTurnToDeleteListing() {
  return TryLockWorkingDirectory() != DirectoryLock::Busy;
}

}  // namespace ravlo
