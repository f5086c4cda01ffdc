// The built-in command processor and the choice between it and COMSPEC.
#include "platform/host_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host_diagnostics.h"
#include "platform/host_directory.h"
#include "platform/host_files.h"
#include "platform/host_io.h"
#include "platform/host_paths.h"
#include "platform/host_run_directory.h"
#include "platform/host_signals.h"
#include "platform/host_spawn.h"

namespace ravlo {
namespace {

constexpr int kStandardOutput = STDOUT_FILENO;

std::vector<Text> SplitWords(const Text& text) {
  std::vector<Text> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == Text::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// What follows the first word, without the spaces around it: one path, spaces and all.
Text Argument(const Text& command, size_t wordEnd) {
  const size_t first = command.find_first_not_of(' ', wordEnd);
  if (first == Text::npos) return "";
  return command.substr(first, command.find_last_not_of(' ') + 1 - first);
}

// The standard output of a command: inherited, or a redirection target created here.
struct Output {
  int fd = kStandardOutput;
  std::string path;  // the file created for the output, when there is one
  bool nul = false;  // "> nul": /dev/null, opened only for a command that writes
  ~Output() {
    if (fd != kStandardOutput) close(fd);
  }
  // Closes the target; returns the errno of a refusal that only the close reports, else 0.
  int Close() {
    if (fd == kStandardOutput) return 0;
    const int result = close(fd);
    fd = kStandardOutput;
    return result == 0 || errno == EINTR ? 0 : errno;
  }
};

// The last file a command's output was written to (the scratch listing), which is the run's own
// until it is deleted: an ending signal removes it.
struct SignalRemoval {
  std::string path;
  int slot = -1;
};

SignalRemoval& OutputFile() {
  static SignalRemoval file;
  return file;
}

void RemoveAtSignal(const std::string& path) {
  SignalRemoval& file = OutputFile();
  if (file.path == path && file.slot >= 0) return;
  HostForgetFile(file.slot);
  file.path = path;
  file.slot = HostRemoveFileAtSignal(path);
}

void NoLongerOurs(const std::string& path) {
  SignalRemoval& file = OutputFile();
  if (file.path != path) return;
  HostForgetFile(file.slot);
  file = SignalRemoval();
}

// The word of a trailing " > word", which the line loses; empty when there is none.
Text SplitOffTarget(Text& command) {
  const size_t arrow = command.rfind(" > ");
  if (arrow == Text::npos) return "";
  const Text target = command.substr(arrow + 3);
  if (target.empty() || target.find(' ') != Text::npos) return "";
  command.erase(arrow);
  return target;
}

// Every entry that the name reaches as its own (in any letter case) is removed, a link as the
// link and never what it points at, so that nothing can be read under the name afterwards but
// what the command writes there. A directory is not removed: EISDIR.
// `newPath` is then where the new file goes: the last look-up, which found nothing, already
// knows it.
CommandResult RemoveOldTarget(const Text& target, std::string& newPath) {
  CommandResult result;
  // Each round removes one entry; the bound stops a race with someone who keeps making more. The
  // look-up after the last removal still tells whether the name is free.
  constexpr int kMostRemovals = 16;
  for (int removed = 0;; ++removed) {
    const HostPath host = ResolveFileName(target, PathUse::FileToDelete);
    if (host.problem == PathProblem::FileNotFound) {
      newPath = PathOfMissingFile(host);
      return result;
    }
    if (host.problem != PathProblem::None) {
      result.problem = host.problem;
      result.target = target;
      result.targetLookUp = host;
      return result;
    }
    if (removed == kMostRemovals) break;
    if (const int error = HostRemoveFile(host.path); error != 0 && error != ENOENT) {
      result.error = error;
      return result;
    }
  }
  result.error = EEXIST;
  return result;
}

// Opens the target of a trailing " > word", which the line loses: "nul" is /dev/null, any
// other word a file of the command's own, created fresh and exclusively.
CommandResult OpenRedirection(Text& command, Output& output) {
  const Text target = SplitOffTarget(command);
  if (target.empty()) return {};
  if (EqualIgnoringCase(target, "NUL")) {
    output.nul = true;
    return {};
  }
  std::string path;
  CommandResult result = RemoveOldTarget(target, path);
  if (result.error == 0 && result.problem == PathProblem::None) {
    // The run's own: no other user may read or change it, whatever the umask allows (a listing
    // another user could empty would make the run's answer theirs).
    constexpr mode_t kOwnFileModes = 0600;
    const HostReached reached = HostReach(path);
    output.fd = openat(reached.at, reached.path.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnFileModes);
    if (output.fd >= 0) {
      // A umask may take the owner's bits too; the file is ours to write all the same.
      fchmod(output.fd, kOwnFileModes);
      output.path = path;
      RemoveAtSignal(path);
      return result;
    }
    output.fd = kStandardOutput;
    result.error = errno;
  }
  // What is wrong with the name is said by the caller, which has the words for it.
  if (result.problem != PathProblem::None) return result;
  HostWriteDiagnostic(target + ": cannot open for output (" + std::strerror(result.error) + ")");
  result.told = true;
  return result;
}

// The output of a command that writes: "> nul" is /dev/null from here on.
CommandResult OpenNul(Output& output) {
  CommandResult result;
  if (!output.nul) return result;
  output.nul = false;
  output.fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (output.fd >= 0) return result;
  output.fd = kStandardOutput;
  result.error = errno;
  return result;
}

// Returns 0, or the errno of a directory that exists but cannot be read, or of the write. A
// directory that is not there lists nothing: that is an answer, not a failure.
int ListDirectory(const Text& name, int fd) {
  HostPath host = ResolveFileName(name.empty() ? Text(".") : name, PathUse::Directory);
  if (host.problem != PathProblem::None) return 0;
  std::vector<Text> names;
  const DirectoryRead read = ForEachDirectoryEntry(host.path, [&names](std::string_view entry) {
    if (entry != "." && entry != "..") names.push_back(UpperCase(Text(entry)));
  });
  if (read.openError != 0) {
    return read.openError == ENOENT || read.openError == ENOTDIR ? 0 : read.openError;
  }
  if (read.readError != 0) return read.readError;
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const Text& entryName : names) listing += entryName + "\r\n";
  return WriteAllBytes(fd, listing);
}

void DeleteFile(const Text& name) {
  if (name.empty()) return;
  HostPath host = ResolveFileName(name, PathUse::FileToDelete);
  if (host.problem != PathProblem::None) return;
  if (host.directory.has_value()) {
    if (*host.directory) return;
  } else {
    struct stat info;
    if (HostLstatReached(host.path, info) != 0 || S_ISDIR(info.st_mode)) return;
  }
  NoLongerOurs(host.path);
  HostRemoveFile(host.path);
}

// The caller tells the sysop of a program that is missing or does not start, with its command.
// A program found that may not be executed is not started: exec would only refuse it too.
void RunProgram(const std::vector<Text>& words, int fd, CommandEnd& end) {
  const ProgramSearch search = FindProgram(words.front());
  if (search.path) {
    SpawnAndWait(*search.path, words, fd, &end);
    return;
  }
  if (!search.refused.empty()) {
    end.program = search.refused;
    end.startError = search.refusedError;
    return;
  }
  end.program = words.front();
  end.notFound = true;
  end.searchPath = search.searchPath;
  end.pathUnset = search.pathUnset;
  end.unreadable = search.unreadable;
  end.unreadableError = search.unreadableError;
}

}  // namespace

void GuardCommandOutputByTurn(const std::string& lockFile) {
  HostGuardFileByTurn(OutputFile().slot, lockFile);
}

CommandResult RunHostCommand(const Text& commandLine) {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec == nullptr || *comspec == '\0') return RunBuiltinCommand(commandLine);
  // The processor may fail to write its target; an old file must not then be read instead.
  Text command = commandLine;
  const Text target = SplitOffTarget(command);
  if (!target.empty() && !EqualIgnoringCase(target, "NUL")) {
    std::string path;
    const CommandResult removed = RemoveOldTarget(target, path);
    if (removed.error != 0 || removed.problem != PathProblem::None) return removed;
    // What the processor writes there is the run's own, as the built-in processor's is.
    RemoveAtSignal(path);
  }
  CommandResult result;
  result.ended.viaComspec = true;
  result.start = SpawnAndWait(comspec, {comspec, "/C", commandLine}, -1, &result.ended);
  return result;
}

CommandResult RunBuiltinCommand(const Text& commandLine) {
  CommandResult result;
  if (commandLine.empty()) {
    result.start = SpawnAndWait("/bin/sh", {"/bin/sh"}, -1, &result.ended);
    return result;
  }
  Text command = commandLine;
  Output output;
  result = OpenRedirection(command, output);
  if (result.error != 0 || result.problem != PathProblem::None) return result;

  const std::vector<Text> words = SplitWords(command);
  if (!words.empty()) {
    const Text verb = UpperCase(words.front());
    const size_t verbEnd = command.find(words.front()) + words.front().size();
    if (verb == "DEL") {
      // Deleting writes nothing.
      DeleteFile(Argument(command, verbEnd));
    } else {
      result = OpenNul(output);
      if (result.error != 0) return result;
      if (verb == "DIR") {
        result.error = ListDirectory(Argument(command, verbEnd), output.fd);
      } else {
        RunProgram(words, output.fd, result.ended);
      }
    }
  }
  if (const int closeError = output.Close(); result.error == 0) result.error = closeError;
  // A listing cut short (a full disk, a file-size limit) is no listing: it is not left behind.
  if (result.error != 0 && !output.path.empty()) {
    NoLongerOurs(output.path);
    HostRemoveFile(output.path);
  }
  return result;
}

}  // namespace ravlo
