// Running a command line through the command processor.
#pragma once

#include <cstddef>
#include <source_location>

#include "base/text.h"

namespace ravlo {

struct CommandResult;

// The longest command line the command processor was given room for.
inline constexpr std::size_t kLongestCommandLine = 122;

// Runs the line and waits for it. Over kLongestCommandLine characters, or a command processor that
// cannot be started, ends the run (failure 5, or 7 for lack of memory); so does a redirection
// target that cannot be replaced or written, or a listed directory that exists but cannot be read
// (the failure of the system's error). The command's own exit status is not read.
void RunCommand(const Text& commandLine,
                std::source_location where = std::source_location::current());
// The same, and `trouble` tells the sysop how the command's program went wrong: empty when it
// ran and ended with status 0, else as "program VNET.EXE not found in /srv/bbs or on PATH" or
// "/srv/bbs/vnet ended with status 3". The run does not look at it.
void RunCommand(const Text& commandLine, Text& trouble,
                std::source_location where = std::source_location::current());

// Tests replace how the host carries out the line (the length check, the console flush and what
// the result comes to stay). The runner returns what the host's RunHostCommand would. nullptr
// restores the host's own (platform/host_commands.h).
using CommandRunner = CommandResult (*)(const Text& commandLine);
void SetCommandRunnerForTesting(CommandRunner runner);

}  // namespace ravlo
