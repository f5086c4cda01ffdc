#include "fileio/commands.h"

#include <cstring>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/failure_cause.h"
#include "fileio/failure_mapping.h"
#include "fileio/file_diagnostics.h"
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
  } else if (result.problem != PathProblem::None && !result.target.empty()) {
    NoteFailureCause(QuotedData(result.target),
                     "cannot open for output (" + WhyPathFails(result.targetLookUp) + ")");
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

// A file or directory found in the current directory ("./vnet") is named with that directory.
Text HostNaming(const std::string& path) {
  if (path == "./") return CurrentDirectory();
  if (path.starts_with("./")) return CurrentDirectory() + path.substr(1);
  return path;
}

Text ProgramNaming(const CommandEnd& end) {
  if (end.viaComspec) return "COMSPEC " + QuotedData(end.program);
  return HostNaming(end.program);
}

// Where a program was looked for, so that a short PATH (cron's) shows at once.
Text NotFound(const CommandEnd& end) {
  Text text = "program " + end.program + " not found";
  if (end.program.find_first_of("/\\") == Text::npos) {
    text += " in " + CurrentDirectory() + " or on PATH";
    if (end.pathUnset) {
      text += " (not set, so " + end.searchPath + ")";
    } else if (end.searchPath.empty()) {
      text += " (empty)";
    } else {
      text += " (" + end.searchPath + ")";
    }
  }
  if (!end.unreadable.empty()) {
    text += "; directory " + HostNaming(end.unreadable) + " cannot be read (" +
            std::strerror(end.unreadableError) + ")";
  }
  return text;
}

Text Trouble(const CommandEnd& end) {
  if (end.notFound) return NotFound(end);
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
