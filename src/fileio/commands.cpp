#include "fileio/commands.h"

#include <cstring>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/failure_cause.h"
#include "fileio/failure_mapping.h"
#include "platform/host_commands.h"
#include "platform/host_console_output.h"
#include "platform/host_paths.h"
#include "platform/host_signals.h"

namespace ravlo {
namespace {

CommandRunner gRunner = RunHostCommand;

// A command as the sysop's diagnostics name it.
Text CommandNaming(const Text& commandLine) {
  return "command \"" + QuotedData(commandLine) + "\"";
}

// Nothing when the command processor did its part; else the failure to end with, after its cause
// is noted where the processor has not said it already. The cause of a processor that could not
// be started is left to RunCommand, which names the program.
std::optional<FailureCode> ProcessorFailure(const Text& commandLine, const CommandResult& result) {
  if (result.start != CommandStart::Ran) return fileio::FailureForStart(result.start);
  if (result.problem == PathProblem::None && result.error == 0) return std::nullopt;
  if (result.told) {
    NoteFailureToldAlready();
  } else {
    NoteFailureCause(CommandNaming(commandLine),
                     result.error != 0
                         ? Text("cannot be carried out (") + std::strerror(result.error) + ")"
                         : Text("cannot be carried out"));
  }
  return result.problem != PathProblem::None ? fileio::FailureForPath(result.problem)
                                             : fileio::FailureForErrno(result.error);
}

Text CurrentDirectory() {
  const std::optional<std::string> name = HostWorkingDirectory();
  return name ? Text(*name) : Text("the current directory");
}

// A program found in the current directory is named with that directory.
Text ProgramNaming(const CommandEnd& end) {
  if (end.viaComspec) return "COMSPEC " + QuotedData(end.program);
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
    const char* name = HostSignalName(end.signal);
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
  gRunner = replacement != nullptr ? replacement : RunHostCommand;
}

void RunCommand(const Text& commandLine, std::source_location where) {
  Text trouble;
  RunCommand(commandLine, trouble, where);
}

void RunCommand(const Text& commandLine, Text& trouble, std::source_location where) {
  trouble.clear();
  const Text naming = CommandNaming(commandLine);
  if (commandLine.size() > kLongestCommandLine) {
    NoteFailureCause(naming, std::to_string(commandLine.size()) + " characters, more than the " +
                                 std::to_string(kLongestCommandLine) + " a command line may have");
    FailRun(FailureCode::IllegalFunctionCall, where);
  }
  // The command writes on the same console: what we showed must come first (the host's flush,
  // which is all that FlushConsole does, so that the file services need no console).
  HostFlushOutput(true);
  const CommandResult result = gRunner(commandLine);
  if (const std::optional<FailureCode> failure = ProcessorFailure(commandLine, result)) {
    const Text why = Trouble(result.ended);
    if (!FailureCauseNoted()) {
      NoteFailureCause(naming, why.empty() ? Text("the command processor cannot be started") : why);
    }
    FailRun(*failure, where);
  }
  trouble = Trouble(result.ended);
}

}  // namespace ravlo
