// Carrying out command lines on Linux: the program named by COMSPEC, or a small built-in command
// processor that understands the lines this program issues and never involves a shell.
#pragma once

#include <string>

#include "base/text.h"
#include "platform/dos_names.h"
#include "platform/host_paths.h"

namespace ravlo {

enum class CommandStart {
  Ran,            // the command processor ran; what the command itself achieved is not known
  CannotStart,    // the command processor could not be started
  NoMemory,       // the command processor could not be started for lack of memory
  OutputFull,     // a built-in command's redirected output did not fit (full disk, size limit)
  OutputRefused,  // a built-in command's redirected output was refused otherwise
};

// How the program of a command ended, for the sysop's diagnostics; the run itself never looks.
struct CommandEnd {
  std::string program;  // COMSPEC, or the program the built-in processor started or looked for
  bool viaComspec = false;
  bool notFound = false;  // the built-in processor found no such program
  // Where a program not found was looked for after the current directory: PATH as it stands,
  // or, when PATH is not set, the directories searched instead (`pathUnset`). The first of
  // these directories that could not be read or searched, and why.
  std::string searchPath;
  bool pathUnset = false;
  std::string unreadable;
  int unreadableError = 0;
  // The errno of a program that could not be started; EACCES also for a program found that may
  // not be executed (or that stands in a directory that may not be searched), which is then not
  // started at all.
  int startError = 0;
  bool exited = false;  // it ended by itself, with `status`
  int status = 0;
  bool signalled = false;  // a signal ended it
  int signal = 0;
};

// What carrying out a line came to. A command that ran may still have failed to give what the
// program reads afterwards: its redirection target could not be removed, created or written,
// or the directory it lists exists but could not be read.
struct CommandResult {
  CommandStart start = CommandStart::Ran;
  int error = 0;                            // that failure's errno, else 0
  PathProblem problem = PathProblem::None;  // or what is wrong with the target's name
  // A target whose name is wrong: the word as the line gave it, and its look-up (what is wrong).
  Text target;
  HostPath targetLookUp;
  bool told = false;  // the processor has said why on standard error, in a line of its own
  // The program run, when one was started or looked for. A program that the built-in
  // processor cannot find or start is no failure of the processor: only this tells of it.
  CommandEnd ended;
};

// The last redirection target may be another run's from now on: an ending signal removes it
// only while no run holds the working directory's turn (`lockFile`, see HostGuardFileByTurn).
void GuardCommandOutputByTurn(const std::string& lockFile);

// COMSPEC (when set and not empty) run as [COMSPEC, "/C", line]; otherwise RunBuiltinCommand.
// Waits until it has ended. Whatever stands under a " > word" target is removed first on both
// roads, so that what is read there afterwards can only be what this command wrote.
CommandResult RunHostCommand(const Text& commandLine);

// The built-in processor: an optional trailing " > word" redirection of standard output into a
// file created fresh (never through a link), "dir PATH", "del NAME", an empty line (an
// interactive /bin/sh), or a program and its arguments split at spaces and passed literally.
CommandResult RunBuiltinCommand(const Text& commandLine);

}  // namespace ravlo
