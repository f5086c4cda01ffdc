#include "fileio/commands.h"

#include "base/failure.h"
#include "fileio/host_failures.h"
#include "platform/host_commands.h"
#include "platform/host_console.h"

namespace ravlo {
namespace {

// The longest line the command processor was given room for.
constexpr size_t kMaxCommandLine = 122;

int RunOnHost(const Text& commandLine) {
  const CommandResult result = RunHostCommand(commandLine);
  if (result.start != CommandStart::Ran)
    return static_cast<int>(fileio::FailureForStart(result.start));
  if (result.problem != PathProblem::None) {
    return static_cast<int>(fileio::FailureForPath(result.problem));
  }
  if (result.error != 0) return static_cast<int>(fileio::FailureForErrno(result.error));
  return 0;
}

CommandRunner runner = RunOnHost;

}  // namespace

void SetCommandRunnerForTesting(CommandRunner replacement) {
  runner = replacement != nullptr ? replacement : RunOnHost;
}

void RunCommand(const Text& commandLine, std::source_location where) {
  if (commandLine.size() > kMaxCommandLine) FailRun(FailureCode::IllegalFunctionCall, where);
  // The command writes on the same console: what we showed must come first (the host's flush,
  // which is all that FlushConsole does, so that the file services need no console).
  HostFlushOutput(true);
  const int failure = runner(commandLine);
  if (failure != 0) FailRun(static_cast<FailureCode>(failure), where);
}

}  // namespace ravlo
