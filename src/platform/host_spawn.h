// Starting programs and finding them by name, without a shell: the processes the command
// processor (host_commands.h) runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/host_commands.h"

namespace ravlo {

// Starts `path` with `argv` (standard output to `outputFd` unless it is -1) and waits for it.
// Meanwhile SIGINT and SIGQUIT are ignored here and take their default action in the child.
// `end`, when given, is told how the program ended.
CommandStart SpawnAndWait(const std::string& path, const std::vector<std::string>& argv,
                          int outputFd = -1, CommandEnd* end = nullptr);

// What looking for a program came to.
struct ProgramSearch {
  std::optional<std::string> path;  // the program to start
  // When there is none: the first file that matches but may not be executed (also one listed
  // in a directory that may be read but not searched), with the errno (EACCES).
  std::string refused;
  int refusedError = 0;
  // Where else it was looked for, and the first directory that could not be read, as CommandEnd
  // tells them.
  std::string searchPath;
  bool pathUnset = false;
  std::string unreadable;
  int unreadableError = 0;
};

// The executable regular file that a program word names: a word with a separator by the file
// name rules, other words in the current directory ("./") and then each PATH directory, where
// an entry matches the word ignoring case, also without a .EXE, .COM, .CMD or .BAT ending. The
// first executable match wins; a match that may not be executed does not hide a later one.
ProgramSearch FindProgram(const Text& word);

}  // namespace ravlo
