// The built-in command processor and the choice between it and COMSPEC.
#include "platform/host_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host_paths.h"
#include "platform/host_terminal.h"

namespace ravlo {
namespace {

constexpr int kStandardOutput = STDOUT_FILENO;

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nobody reads the listing any more; nothing to report to
    done += static_cast<size_t>(written);
  }
}

void ErrorLine(const std::string& text) {
  HostWriteDiagnostic("ravlo: " + text);
}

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

// The standard output of a command: inherited, or a redirection target opened here.
struct Output {
  int fd = kStandardOutput;
  ~Output() {
    if (fd != kStandardOutput) close(fd);
  }
};

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Creates or empties the file. A plain file of our own, linked once and with the modes a new
// one would get, is replaced by a new file instead: the same result for every reader, but the
// system need not write back the old contents, as it starts to when a file emptied is closed.
int OpenForOutput(const std::string& path) {
  constexpr mode_t kNewFileModes = 0666;
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      info.st_nlink == 1 && info.st_uid == geteuid() && info.st_gid == getegid() &&
      (info.st_mode & 07777) == (kNewFileModes & ~CurrentUmask()) && unlink(path.c_str()) == 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileModes);
    if (fd >= 0) return fd;
  }
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileModes);
}

// Splits off a trailing " > word". Returns false when the target cannot be opened.
bool OpenRedirection(Text& command, Output& output) {
  const size_t arrow = command.rfind(" > ");
  if (arrow == Text::npos) return true;
  const Text target = command.substr(arrow + 3);
  if (target.empty() || target.find(' ') != Text::npos) return true;
  command.erase(arrow);

  std::string path = "/dev/null";
  if (UpperCase(target) != "NUL") {
    HostPath host = ResolveFileName(target, PathUse::NewOrExisting);
    if (host.problem != PathProblem::None) {
      ErrorLine(target + ": cannot open for output");
      return false;
    }
    path = host.path;
  }
  output.fd = OpenForOutput(path);
  if (output.fd < 0) {
    output.fd = kStandardOutput;
    ErrorLine(target + ": cannot open for output (" + std::strerror(errno) + ")");
    return false;
  }
  return true;
}

void ListDirectory(const Text& name, int fd) {
  HostPath host = ResolveFileName(name.empty() ? Text(".") : name, PathUse::Directory);
  if (host.problem != PathProblem::None) return;
  DIR* stream = opendir(host.path.c_str());
  if (stream == nullptr) return;
  std::vector<Text> names;
  while (const dirent* entry = readdir(stream)) {
    const Text entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.push_back(UpperCase(entryName));
  }
  closedir(stream);
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const Text& entryName : names) listing += entryName + "\r\n";
  WriteAll(fd, listing);
}

void DeleteFile(const Text& name) {
  if (name.empty()) return;
  HostPath host = ResolveFileName(name, PathUse::FileToDelete);
  if (host.problem != PathProblem::None) return;
  struct stat info;
  if (lstat(host.path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return;
  unlink(host.path.c_str());
}

// The caller tells the sysop of a program that is missing or does not start, with its command.
CommandStart RunProgram(const std::vector<Text>& words, int fd, CommandEnd& end) {
  const std::optional<std::string> path = FindProgram(words.front());
  end.program = path ? *path : words.front();
  if (!path) {
    end.notFound = true;
    return CommandStart::Ran;
  }
  SpawnAndWait(*path, words, fd, &end);
  return CommandStart::Ran;
}

}  // namespace

CommandStart RunHostCommand(const Text& commandLine, CommandEnd* end) {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec == nullptr || *comspec == '\0') return RunBuiltinCommand(commandLine, end);
  CommandEnd ended;
  ended.viaComspec = true;
  const CommandStart start = SpawnAndWait(comspec, {comspec, "/C", commandLine}, -1, &ended);
  if (end != nullptr) *end = ended;
  return start;
}

CommandStart RunBuiltinCommand(const Text& commandLine, CommandEnd* end) {
  CommandEnd ignored;
  CommandEnd& ended = end != nullptr ? *end : ignored;
  ended = CommandEnd();
  if (commandLine.empty()) return SpawnAndWait("/bin/sh", {"/bin/sh"}, -1, &ended);
  Text command = commandLine;
  Output output;
  if (!OpenRedirection(command, output)) return CommandStart::Ran;

  const std::vector<Text> words = SplitWords(command);
  if (words.empty()) return CommandStart::Ran;
  const Text verb = UpperCase(words.front());
  const size_t verbEnd = command.find(words.front()) + words.front().size();
  if (verb == "DIR") {
    ListDirectory(Argument(command, verbEnd), output.fd);
  } else if (verb == "DEL") {
    DeleteFile(Argument(command, verbEnd));
  } else {
    return RunProgram(words, output.fd, ended);
  }
  return CommandStart::Ran;
}

}  // namespace ravlo
