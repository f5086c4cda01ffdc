#include "fileio/commands.h"

#include "base/failure.h"
#include "console/console.h"
#include "fileio/host_failures.h"
#include "platform/host_commands.h"

namespace ravlo {
namespace {

// The longest line the command processor was given room for.
constexpr size_t kMaxCommandLine = 122;

int RunOnHost(const Text& commandLine) {
  const CommandStart start = RunHostCommand(commandLine);
  return start == CommandStart::Ran ? 0 : static_cast<int>(fileio::FailureForStart(start));
}

CommandRunner runner = RunOnHost;

}  // namespace

void SetCommandRunnerForTesting(CommandRunner replacement) {
  runner = replacement != nullptr ? replacement : RunOnHost;
}

void RunCommand(const Text& commandLine, std::source_location where) {
  if (commandLine.size() > kMaxCommandLine) FailRun(FailureCode::IllegalFunctionCall, where);
  // The command writes on the same console: what we showed must come first.
  FlushConsole();
  const int failure = runner(commandLine);
  if (failure == static_cast<int>(FailureCode::OutOfMemory)) {
    FailRun(FailureCode::OutOfMemory, where);
  }
  if (failure != 0) FailRun(FailureCode::IllegalFunctionCall, where);
}

}  // namespace ravlo
