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

// The executable regular file that a program word names: a word with a separator by the file
// name rules, other words in the current directory and then each PATH directory, where an
// entry matches the word ignoring case, also without a .EXE, .COM, .CMD or .BAT ending.
std::optional<std::string> FindProgram(const Text& word);

}  // namespace ravlo
