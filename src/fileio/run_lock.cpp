#include "fileio/run_lock.h"

#include <chrono>
#include <source_location>

#include "base/failure.h"
#include "base/failure_cause.h"
#include "fileio/failure_mapping.h"
#include "platform/host_commands.h"
#include "platform/host_diagnostics.h"
#include "platform/host_paths.h"

namespace ravlo {
namespace {

void ShowWaitNotice(const TurnHolder& holder) {
  HostWriteDiagnostic(WaitNoticeText(HostWorkingDirectory().value_or("."), holder));
}

// No turn can be had: the run ends with the failure report of the reason rather than go on
// beside another run that may be using the listing and the dialler.
void TakeOrFail(std::chrono::milliseconds noticeAfter, std::source_location where) {
  if (LockWorkingDirectory(noticeAfter, ShowWaitNotice) != DirectoryLock::Unavailable) return;
  const TurnProblem problem = LastTurnProblem();
  NoteFailureCause(HostWorkingDirectory().value_or("."),
                   "no turn can be had for the runs in this directory (" + problem.why + ")");
  FailRun(fileio::FailureForErrno(problem.error), where);
}

}  // namespace

std::string WaitNoticeText(const std::string& directory, const TurnHolder& holder) {
  std::string line = directory + ": waiting for another run in this directory to finish";
  if (holder.pid <= 0) return line;
  line += " (process " + std::to_string(holder.pid);
  if (!holder.user.empty()) line += " of user " + holder.user;
  return line + ")";
}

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
