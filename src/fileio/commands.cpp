#include "fileio/commands.h"

#include <cstring>
#include <string>

#include "base/failure.h"
#include "base/failure_cause.h"
#include "fileio/host_failures.h"
#include "platform/host_commands.h"
#include "platform/host_console.h"
#include "platform/host_paths.h"

namespace ravlo {
namespace {

// The longest line the command processor was given room for.
constexpr size_t kMaxCommandLine = 122;

// How the last command run on the host ended.
CommandEnd gLastEnd;

// A command as the sysop's diagnostics name it.
Text CommandNaming(const Text& commandLine) {
  return "command \"" + commandLine + "\"";
}

int RunOnHost(const Text& commandLine) {
  const CommandResult result = RunHostCommand(commandLine);
  gLastEnd = result.ended;
  if (result.start != CommandStart::Ran)
    return static_cast<int>(fileio::FailureForStart(result.start));
  if (result.problem == PathProblem::None && result.error == 0) return 0;
  if (result.told) {
    NoteFailureToldAlready();
  } else {
    NoteFailureCause(CommandNaming(commandLine),
                     result.error != 0
                         ? Text("cannot be carried out (") + std::strerror(result.error) + ")"
                         : Text("cannot be carried out"));
  }
  return static_cast<int>(result.problem != PathProblem::None
                              ? fileio::FailureForPath(result.problem)
                              : fileio::FailureForErrno(result.error));
}

CommandRunner gRunner = RunOnHost;

// Named whole, however long: a fixed buffer would turn a deep directory into "the current
// directory".
Text CurrentDirectory() {
  return HostWorkingDirectory().value_or("the current directory");
}

// A program found in the current directory is named with that directory.
Text ProgramNaming(const CommandEnd& end) {
  if (end.viaComspec) return "COMSPEC " + end.program;
  if (end.program.starts_with("./")) return CurrentDirectory() + end.program.substr(1);
  return end.program;
}

Text Trouble(const CommandEnd& end) {
  if (end.notFound) {
    return "program " + end.program + " not found in " + CurrentDirectory() + " or on PATH";
  }
  if (end.startError != 0) {
    return ProgramNaming(end) + " cannot be started (" + std::strerror(end.startError) + ")";
  }
  if (end.signalled) {
    const char* name = strsignal(end.signal);
    return ProgramNaming(end) + " ended by signal " + std::to_string(end.signal) +
           (name != nullptr ? " (" + Text(name) + ")" : Text());
  }
  if (end.exited && end.status != 0) {
    return ProgramNaming(end) + " ended with status " + std::to_string(end.status);
  }
  return Text();
}

}  // namespace

void SetCommandRunnerForTesting(CommandRunner replacement) {
  gRunner = replacement != nullptr ? replacement : RunOnHost;
}

void RunCommand(const Text& commandLine, std::source_location where) {
  Text trouble;
  RunCommand(commandLine, trouble, where);
}

void RunCommand(const Text& commandLine, Text& trouble, std::source_location where) {
  trouble.clear();
  const Text naming = CommandNaming(commandLine);
  if (commandLine.size() > kMaxCommandLine) {
    NoteFailureCause(naming, std::to_string(commandLine.size()) + " characters, more than the " +
                                 std::to_string(kMaxCommandLine) + " a command line may have");
    FailRun(FailureCode::IllegalFunctionCall, where);
  }
  // The command writes on the same console: what we showed must come first (the host's flush,
  // which is all that FlushConsole does, so that the file services need no console).
  HostFlushOutput(true);
  gLastEnd = CommandEnd();
  const int failure = gRunner(commandLine);
  if (failure != 0) {
    const Text why = Trouble(gLastEnd);
    if (!FailureCauseNoted()) {
      NoteFailureCause(naming, why.empty() ? Text("the command processor cannot be started") : why);
    }
    FailRun(static_cast<FailureCode>(failure), where);
  }
  trouble = Trouble(gLastEnd);
}

}  // namespace ravlo
