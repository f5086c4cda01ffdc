// The directory a run started in, held by a descriptor from the start: every file of the run
// there is reached through it, so that a rename of the directory while the run lasts (a backup
// restored, a directory moved) never points the run at another directory of the old name.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/host_files.h"

namespace ravlo {

// Opens the working directory (searching it needs no right to read it) and notes the name the
// host gives it now. Once for a run, before anything else is looked up.
void HostHoldRunDirectory();

// The name the held directory had when it was taken; nothing when none is held.
std::optional<std::string> HostRunDirectoryName();

// What the held directory is: its identity, owner and permissions (error set when none is held).
FileStatus HostRunDirectoryStatus();

// Where a system call reaches `path`: a path under the held directory's name (or a relative
// path) as the rest of it below the held descriptor; any other path as it is, from the process's
// working directory.
struct HostReached {
  int at;            // a directory descriptor, or AT_FDCWD
  std::string path;  // relative to `at` ("." for the directory itself), or absolute
};
HostReached HostReach(const std::string& path);

// stat (links followed) or lstat of `path` as HostReach reaches it: 0 or -1 with errno set.
int HostStatReached(const std::string& path, struct stat& info);
int HostLstatReached(const std::string& path, struct stat& info);

}  // namespace ravlo
