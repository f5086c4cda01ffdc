// Finding the program's DOS-style file names on the case-sensitive Linux file system.
#pragma once

#include <optional>
#include <string>

#include "base/text.h"
#include "platform/dos_names.h"

namespace ravlo {

// The working directory's name as the host gives it, however long; nothing when it cannot be
// read (errno says why).
std::optional<std::string> HostWorkingDirectory();

// The system's path limit, its end included (PATH_MAX): the system gives the working directory's
// name in one step only when the name is shorter. A longer one is pieced together from the
// directories above it, each of which must then be readable.
inline constexpr long kHostPathLimit = 4096;

// Whether the working directory's name is kHostPathLimit characters or more, as the system
// itself says (errno is left as it was).
bool HostWorkingDirectoryBeyondPathLimit();

struct HostPath {
  PathProblem problem = PathProblem::None;
  std::string path;  // the Linux path when there is no problem
  // Where a PathNotFound or FileNotFound look-up stopped, for the sysop: the host directory
  // searched, and the component (as the program passed it) that is missing there, or that is
  // there but is no directory; `error` is the errno when that directory, or the current
  // directory, could not be read. For BadName and OtherDrive, `component` is what to name:
  // FullName::offending.
  std::string searched;
  Text component;
  bool notDirectory = false;
  int error = 0;
  // The current directory could not be told, and its name is beyond kHostPathLimit.
  bool directoryNameBeyondPathLimit = false;
  // A copy of the missing component that is there and was passed over (CALLERS.LOG.1 for
  // CALLERS.LOG, see CopiedName): the first in byte order, else empty.
  Text copy;
  // Whether `path` itself (not what a link there points at) is a directory, when the look-up
  // already asked the system (the whole name found in one step); unset otherwise.
  std::optional<bool> directory;
};

// What the name is wanted for.
enum class PathUse {
  ExistingFile,   // a file to read: it must exist (53 when it does not)
  NewOrExisting,  // a file to create, empty or replace: the last component may be missing
  FileToDelete,   // a file to delete: it must exist (53 when it does not)
  Directory,      // a directory to list
};

// Applies the name rules (full path, upper case, 8.3 per component, forbidden characters,
// 128 characters, drive letters; slash and backslash alike) and then finds each component
// among the directory's entries. An entry whose whole name is the component as passed wins:
// spelled exactly so first, then ignoring letter case (the first in byte order). Only when no
// entry has the whole name does one match by its 8.3 form (its own name put through the same
// rules equals the component; the first in byte order), and never one that is a copy of another
// name (NETWORKS.LST.OLD is not NETWORKS.LST, even when that is missing). The exact spelling is
// tried before the
// directory is read. A missing last component of a NewOrExisting name is created under the name
// as passed. A file to be emptied, replaced or deleted is only ever one whose own name is the
// 8.3 name or the name as passed (letter case aside): a longer name that merely shortens to it,
// such as abcd.efg.keep for abcd.efg, is someone else's file and is left alone.
HostPath ResolveFileName(const Text& name, PathUse use);

// After a FileNotFound look-up of a file to delete: the path that a NewOrExisting look-up of the
// same name gives, the missing last component under the name as passed, without looking again.
std::string PathOfMissingFile(const HostPath& notFound);

// For a run, whose directories are taken to stay as they are while it lasts (the program never
// changes its working directory): from the next name on, the working directory's name is read
// once, and a directory component once found (DATA found as data) is taken as found again
// while it is still a directory, without reading its parent again. False: every name is looked
// up from scratch (tests that change directory).
void KeepDirectoryLookUps(bool keep);

}  // namespace ravlo
