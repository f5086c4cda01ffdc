#include "fileio/run_lock.h"

#include <chrono>
#include <source_location>

#include "base/failure.h"
#include "base/failure_cause.h"
#include "fileio/failure_mapping.h"
#include "platform/host_commands.h"
#include "platform/host_lock.h"
#include "platform/host_paths.h"

namespace ravlo {
namespace {

// No turn can be had: the run ends with the failure report of the reason rather than go on
// beside another run that may be using the listing and the dialler.
void TakeOrFail(std::chrono::milliseconds noticeAfter, std::source_location where) {
  if (LockWorkingDirectory(noticeAfter) != DirectoryLock::Unavailable) return;
  const TurnProblem problem = LastTurnProblem();
  NoteFailureCause(HostWorkingDirectory().value_or("."),
                   "no turn can be had for the runs in this directory (" + problem.why + ")");
  FailRun(fileio::FailureForErrno(problem.error), where);
}

}  // namespace

void TakeCheckTurn() {
  TakeOrFail(std::chrono::minutes(1), std::source_location::current());
}

void TakeProbeTurn() {
  TakeOrFail(std::chrono::milliseconds(0), std::source_location::current());
}

void EndProbeTurn() {
  // From now on the listing may be a check's: a signal that ends us removes it only while no
  // check holds the directory.
  GuardCommandOutputByTurn(WorkingDirectoryLockFile());
  UnlockWorkingDirectory();
}

bool TakeTurnToDeleteListing() {
  // Without a turn (another run holds it, or none can be had) the listing may be another run's.
  return TryLockWorkingDirectory() == DirectoryLock::Held;
}

}  // namespace ravlo
