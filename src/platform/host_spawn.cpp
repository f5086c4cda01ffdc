// Starting programs and finding them by name, without a shell.
#include "platform/host_spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host_paths.h"
#include "platform/host_run_directory.h"
#include "platform/host_signals.h"

extern char** environ;

namespace ravlo {
namespace {

// The word without a DOS program ending, or empty when it has none.
std::string WithoutProgramEnding(const std::string& word) {
  if (word.size() <= 4) return "";
  const std::string ending = word.substr(word.size() - 4);
  for (const char* known : {".exe", ".com", ".cmd", ".bat"}) {
    if (EqualIgnoringCase(ending, known)) return word.substr(0, word.size() - 4);
  }
  return "";
}

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  const HostReached reached = HostReach(path);
  return fstatat(reached.at, reached.path.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode) &&
         faccessat(reached.at, reached.path.c_str(), X_OK, 0) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::optional<std::string> FindInDirectory(const std::string& dir, const std::string& word,
                                           const std::string& stripped) {
  // The spellings as typed need no reading of the directory.
  for (const std::string* spelling : {&word, &stripped}) {
    if (!spelling->empty() && IsExecutableFile(Join(dir, *spelling))) return Join(dir, *spelling);
  }
  DIR* stream = HostOpenDirectoryReached(dir);
  if (stream == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (!EqualIgnoringCase(name, word) &&
        (stripped.empty() || !EqualIgnoringCase(name, stripped))) {
      continue;
    }
    if ((!best || name < *best) && IsExecutableFile(Join(dir, name))) best = name;
  }
  closedir(stream);
  if (!best) return std::nullopt;
  return Join(dir, *best);
}

// A program in the run's directory is started by its name there, from the process's working
// directory, which is that directory whatever it is called now (the program never changes it).
std::string SpawnablePath(const std::string& path) {
  const HostReached reached = HostReach(path);
  if (reached.at == AT_FDCWD || path.empty() || path.front() != '/') return path;
  return "./" + reached.path;
}

}  // namespace

std::optional<std::string> FindProgram(const Text& word) {
  if (word.empty()) return std::nullopt;
  if (word.find_first_of("/\\") != Text::npos) {
    HostPath host = ResolveFileName(word, PathUse::ExistingFile);
    if (host.problem != PathProblem::None || !IsExecutableFile(host.path)) return std::nullopt;
    return host.path;
  }
  const std::string stripped = WithoutProgramEnding(word);
  if (auto found = FindInDirectory("./", word, stripped)) return found;
  std::string path;
  if (const char* value = std::getenv("PATH")) {
    path = value;
  } else {
    path = "/usr/local/bin:/usr/bin:/bin";
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    // An empty PATH entry means the current directory, which was searched first.
    if (!dir.empty()) {
      if (auto found = FindInDirectory(dir, word, stripped)) return found;
    }
    start = end + 1;
  }
  return std::nullopt;
}

CommandStart SpawnAndWait(const std::string& path, const std::vector<std::string>& argv,
                          int outputFd, CommandEnd* end) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int endingSignal = 0;
  int error = 0;
  int status = 0;
  bool waited = false;
  {
    // Ctrl-C and Ctrl-\ go to the command while it runs; SIGTERM and SIGHUP reach it too.
    CommandSignals signals;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    signals.PrepareChild(attributes);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0 && outputFd != STDOUT_FILENO) {
      posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    }

    pid_t child = -1;
    const std::string spawnable = SpawnablePath(path);
    error = posix_spawn(&child, spawnable.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    signals.Started(error == 0 ? child : 0);
    if (error == 0) {
      for (;;) {
        if (waitpid(child, &status, 0) >= 0) {
          waited = true;
          break;
        }
        if (errno != EINTR) break;
      }
    }
    endingSignal = signals.Ended();
    if (end != nullptr) {
      end->program = path;
      end->startError = error;
      end->exited = waited && WIFEXITED(status);
      end->status = end->exited ? WEXITSTATUS(status) : 0;
      end->signalled = waited && WIFSIGNALED(status);
      end->signal = end->signalled ? WTERMSIG(status) : 0;
    }
  }  // the program's own dispositions and mask again
  // The run then ends by the signal it was sent, its own files removed.
  if (endingSignal != 0) HostEndBySignal(endingSignal);
  if (error == 0) return CommandStart::Ran;
  return error == ENOMEM ? CommandStart::NoMemory : CommandStart::CannotStart;
}

}  // namespace ravlo
