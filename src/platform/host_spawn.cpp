// Starting programs and finding them by name, without a shell.
#include "platform/host_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host_directory.h"
#include "platform/host_paths.h"
#include "platform/host_run_directory.h"
#include "platform/host_signals.h"

// Turns a command word into the path of an executable file, and runs such a path as a child
// process until it ends. The search goes through the current directory, then PATH, and in each
// directory tries the exact spelling before one that differs in case. While the child runs, its
// pid is registered with the ending-signal handler, so a SIGTERM or SIGHUP goes to the command and
// ends the run only after the wait. The signal dispositions and mask changed for this are put back
// before control returns.
extern char** environ;

namespace ravlo {
namespace {

// The word without a DOS program ending, or empty when it has none.
std::string WithoutProgramEnding(const std::string& word) {
  // A bare ".exe" counts as having no ending, so the result is never an empty name mistaken for a
  // stripped one; "EDIT.Exe" gives "EDIT".
  if (word.size() <= 4) return "";
  const std::string ending = word.substr(word.size() - 4);
  for (const char* known : {".exe", ".com", ".cmd", ".bat"}) {
    if (EqualIgnoringCase(ending, known)) return word.substr(0, word.size() - 4);
  }
  return "";
}

// The default search of execvp(3) and of shells when PATH is not set at all.
constexpr const char* kPathWhenUnset = "/usr/local/bin:/usr/bin:/bin";

// Whether `path` is a regular file that we may execute. `there` tells whether a file stands
// there even so (one without execute permission for us); ENOENT also for a directory, which
// is no program.
int ProgramAt(const std::string& path, bool& there) {
  there = false;
  struct stat info;
  const HostReached reached = HostReach(path);
  if (fstatat(reached.at, reached.path.c_str(), &info, 0) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return ENOENT;
  there = true;
  return faccessat(reached.at, reached.path.c_str(), X_OK, 0) == 0 ? 0 : errno;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

void NoteRefused(ProgramSearch& search, const std::string& path, int error) {
  if (!search.refused.empty()) return;
  search.refused = path;
  search.refusedError = error;
}

void NoteUnreadable(ProgramSearch& search, const std::string& dir, int error) {
  if (!search.unreadable.empty()) return;
  search.unreadable = dir;
  search.unreadableError = error;
}

// Tries one spelling in `dir`, which need not be listed for it; true when it is the program.
bool TrySpelling(const std::string& dir, const std::string& spelling, ProgramSearch& search) {
  if (spelling.empty()) return false;
  const std::string path = Join(dir, spelling);
  bool there = false;
  const int error = ProgramAt(path, there);
  if (error == 0) {
    search.path = path;
    return true;
  }
  if (there) NoteRefused(search, path, error);
  return false;
}

bool FindInDirectory(const std::string& dir, const std::string& word, const std::string& stripped,
                     ProgramSearch& search) {
  // The spellings as typed need no reading of the directory.
  for (const std::string* spelling : {&word, &stripped}) {
    if (TrySpelling(dir, *spelling, search)) return true;
  }
  std::vector<std::string> matches;
  const DirectoryRead read = ForEachDirectoryEntry(dir, [&](std::string_view entry) {
    const std::string name(entry);
    if (EqualIgnoringCase(name, word) || (!stripped.empty() && EqualIgnoringCase(name, stripped))) {
      matches.push_back(name);
    }
  });
  if (read.openError != 0) {
    const int error = read.openError;
    // Not there at all is the usual PATH entry of another machine, no trouble.
    if (error == ENOENT || error == ENOTDIR) return false;
    // A directory we may search but not read: the usual spelling of a Linux program may still
    // be asked for by name.
    for (const std::string& spelling : {LowerCase(word), LowerCase(stripped)}) {
      if (TrySpelling(dir, spelling, search)) return true;
    }
    NoteUnreadable(search, dir, error);
    return false;
  }
  std::sort(matches.begin(), matches.end());
  for (const std::string& name : matches) {
    const std::string path = Join(dir, name);
    bool there = false;
    const int error = ProgramAt(path, there);
    if (error == 0) {
      search.path = path;
      return true;
    }
    // Listed, so there, even when a directory we may not search hides what it is.
    if (there || error == EACCES) NoteRefused(search, path, error);
  }
  return false;
}

// A program in the run's directory is started by its name there, from the process's working
// directory, which is that directory whatever it is called now (the program never changes it).
std::string SpawnablePath(const std::string& path) {
  const HostReached reached = HostReach(path);
  if (reached.at == AT_FDCWD || path.empty() || path.front() != '/') return path;
  return "./" + reached.path;
}

}  // namespace

ProgramSearch FindProgram(const Text& word) {
  ProgramSearch search;
  if (word.empty()) return search;
  if (word.find_first_of("/\\") != Text::npos) {
    HostPath host = ResolveFileName(word, PathUse::ExistingFile);
    if (host.problem != PathProblem::None) return search;
    bool there = false;
    const int error = ProgramAt(host.path, there);
    if (error == 0) {
      search.path = host.path;
    } else if (there || error == EACCES) {
      NoteRefused(search, host.path, error);
    }
    return search;
  }
  const std::string stripped = WithoutProgramEnding(word);
  if (FindInDirectory("./", word, stripped, search)) return search;
  const char* value = std::getenv("PATH");
  search.pathUnset = value == nullptr;
  search.searchPath = value != nullptr ? value : kPathWhenUnset;
  const std::string& path = search.searchPath;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    // An empty PATH entry means the current directory, which was searched first.
    if (!dir.empty() && FindInDirectory(dir, word, stripped, search)) return search;
    start = end + 1;
  }
  return search;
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
