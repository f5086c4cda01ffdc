// The DOS name rules: a program file name turned into a full upper-case 8.3 path on drive C:.
// Pure functions, used by the host's path look-up (host_paths.h), which finds the entries.
#pragma once

#include <optional>
#include <vector>

#include "base/text.h"

namespace ravlo {

// What is wrong with a name, or with the path it leads to on the host.
enum class PathProblem {
  None,
  BadName,       // a forbidden character, or a full path of more than 128 characters
  OtherDrive,    // a drive letter other than C:
  PathNotFound,  // a directory on the way is missing, or the current directory cannot be told
  FileNotFound,  // the last component is missing
};

// One component of a full name, from the root down.
struct NameComponent {
  Text given;      // as the program passed it (or as the host names a current-directory part)
  Text shortened;  // the 8.3 form in the letter case given
  Text dos;        // the 8.3 form upper-cased: what host entries are compared with
  bool fromHost = false;  // a part of the current directory: `given` is the host's own name
};

struct FullName {
  PathProblem problem = PathProblem::None;  // None, BadName or OtherDrive
  // What to name for a problem: the drive of OtherDrive, the first character refused by
  // BadName (empty: the full path is too long).
  Text offending;
  std::vector<NameComponent> components;
};

// A character that no name may hold (below 32, a double quote, a wildcard, "+,:;<=>[]|"); a
// colon after a drive letter is the one exception, which the caller handles.
bool IsForbidden(unsigned char c);

// The 8.3 form of one component, letter case kept: at most eight characters of name; a ninth
// character starts the extension as if a point stood before it; at most three of extension.
Text ShortenComponent(const Text& component);
// UpperCase(ShortenComponent(component)).
Text DosComponent(const Text& component);

// An entry whose name goes on with another point after its extension is a copy of the name
// before that point (CALLERS.LOG.1, NETWORKS.LST.OLD, NET.1.bak, ravlo.cfg.orig): one to eight
// characters, a point, at most three characters, and then a point and anything at all. Such an
// entry is never taken for a file through its 8.3 form. Returns the name copied ("CALLERS.LOG"),
// or nothing when the entry is no copy (bbs_files, bbs.data.1, .profile.bak).
std::optional<Text> CopiedName(const Text& entry);

// Turns `name` into a full path on drive C:. `currentDir` is the current directory's components
// from the root down, as the host names them. "." and ".." are resolved; ".." at the root stays
// there. An empty `name` gives the current directory (refusing it is the caller's job).
FullName MakeFullName(const Text& name, const std::vector<Text>& currentDir);

// "C:\NAME\NAME.EXT": the full path as its length is counted.
Text DosPathText(const std::vector<NameComponent>& components);

// The most characters of a full path, counted as DosPathText writes it; a longer one is BadName.
inline constexpr long kLongestFullPath = 128;

}  // namespace ravlo
