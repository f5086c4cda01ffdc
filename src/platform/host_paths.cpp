#include "platform/host_paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/host_directory.h"
#include "platform/host_run_directory.h"

namespace ravlo {
namespace {

// A run's directories are taken to stay as they are while it lasts (moments): then the working
// directory's name is read once, and so is which entry a directory component names.
bool gKeepLookUps = false;
Text gWorkingDirectoryName;  // once read, when look-ups are kept
Text gCheckedPrefix;         // the working directory's path, once found to be a directory

// A directory component of a name, as written, and the entry of its parent it was found as.
// Kept by the spelling, not the 8.3 form: Data and data may be two directories, and each
// spelling finds its own.
struct KnownDirectory {
  Text parent;
  Text given;
  Text entry;
};
std::vector<KnownDirectory> gKnownDirectories;

const Text* KnownEntry(const Text& parent, const NameComponent& component) {
  for (const KnownDirectory& known : gKnownDirectories) {
    if (known.parent == parent && known.given == component.given) return &known.entry;
  }
  return nullptr;
}

// The current directory's components, as the host names them: split once while look-ups are
// kept.
const std::vector<Text>* CurrentDirComponents() {
  static std::vector<Text> components;
  if (gKeepLookUps && !gWorkingDirectoryName.empty()) return &components;
  std::optional<std::string> name = HostWorkingDirectory();
  if (!name) return nullptr;
  gWorkingDirectoryName = std::move(*name);
  components.clear();
  const Text& cwd = gWorkingDirectoryName;
  size_t start = 0;
  while (start < cwd.size()) {
    size_t end = cwd.find('/', start);
    if (end == Text::npos) end = cwd.size();
    if (end > start) components.push_back(cwd.substr(start, end - start));
    start = end + 1;
  }
  return &components;
}

Text Join(const Text& dir, const Text& entry) {
  return dir == "/" ? "/" + entry : dir + "/" + entry;
}

bool Exists(const Text& path) {
  struct stat info;
  return HostLstatReached(path, info) == 0;
}

bool IsDirectory(const Text& path) {
  struct stat info;
  return HostStatReached(path, info) == 0 && S_ISDIR(info.st_mode);
}

// The spelling tried before the directory is read: the name as written (for a current-directory
// part, the host's own name). Its 8.3 form is the component's own, so the walk takes it unless it
// is "." or "..".
bool WalkTakesFirstSpelling(const NameComponent& component) {
  return component.given != "." && component.given != "..";
}

// Whether an entry may be the file that a destructive use names: its own name, not an alias.
bool OwnName(const Text& entry, const NameComponent& component) {
  return EqualIgnoringCase(entry, component.dos) || EqualIgnoringCase(entry, component.given);
}

// Whether an entry is a copy of the component: CALLERS.LOG.1 of CALLERS.LOG.
bool CopyOf(const Text& entry, const NameComponent& component) {
  const std::optional<Text> copied = CopiedName(entry);
  return copied &&
         (EqualIgnoringCase(*copied, component.given) || DosComponent(*copied) == component.dos);
}

// The entry of `dir` that the component names, if any. An entry whose whole name is the name as
// written beats every entry that only shares its 8.3 form (bbs_data_2025 beside bbs_data_2024):
// the exact spelling first, which needs no reading of the directory (it may be very large), then
// the first whole-name match ignoring letter case in byte order, and only then the first 8.3
// match in byte order. A copy (a rotated CALLERS.LOG.1, a backup NETWORKS.LST.OLD) holds what
// the file held once, not what it holds now: it never stands in for the file, and when nothing
// else is found the first copy of the component is told in `copy`.
// `missing` is a path already found not to exist: its spelling is not tried again.
std::optional<Text> FindEntry(const Text& dir, const NameComponent& component, bool ownNameOnly,
                              const Text& missing, bool& unreadable, Text& copy) {
  unreadable = false;
  copy.clear();
  const Text& given = component.given;
  if (given != "." && given != "..") {
    const Text spelled = Join(dir, given);
    if (spelled != missing && Exists(spelled)) return given;
  }
  std::optional<Text> whole;
  std::optional<Text> shortForm;
  const DirectoryRead read = ForEachDirectoryEntry(dir, [&](std::string_view entry) {
    if (entry == "." || entry == "..") return;
    const Text name(entry);
    if (EqualIgnoringCase(name, given)) {
      if (!whole || name < *whole) whole = name;
      return;
    }
    if (whole) return;
    if (CopiedName(name)) {
      if (CopyOf(name, component) && (copy.empty() || name < copy)) copy = name;
      return;
    }
    if (DosComponent(name) != component.dos || (ownNameOnly && !OwnName(name, component))) {
      return;
    }
    if (!shortForm || name < *shortForm) shortForm = name;
  });
  // A read that fails part way ends the search with the entries read so far.
  if (read.openError != 0) {
    unreadable = true;
    errno = read.openError;
    return std::nullopt;
  }
  if (whole || shortForm) copy.clear();
  return whole ? whole : shortForm;
}

// The path of components [0, count) each in its first spelling, as the walk below would find
// them if every one of them exists; empty when a spelling is one the walk would not take.
Text FirstSpellingPath(const std::vector<NameComponent>& components, size_t count) {
  Text path;
  for (size_t i = 0; i < count; ++i) {
    if (!WalkTakesFirstSpelling(components[i])) return Text();
    path += '/';
    path += components[i].given;
  }
  return path.empty() ? "/" : path;
}

// The path the walk below finds when every component is there as it looks first: a directory
// found earlier in the run as it was found, any other component in its first spelling; empty
// when a spelling is one the walk would not take.
Text LikelyPath(const std::vector<NameComponent>& components, PathUse use) {
  Text path;
  for (size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    if (gKeepLookUps && (!last || use == PathUse::Directory)) {
      if (const Text* known = KnownEntry(path.empty() ? "/" : path, components[i])) {
        path += '/';
        path += *known;
        continue;
      }
    }
    if (!WalkTakesFirstSpelling(components[i])) return Text();
    path += '/';
    path += components[i].given;
  }
  return path.empty() ? "/" : path;
}

// Where the walk may start. When the system finds the whole name in the spellings the walk
// takes first, the walk's result is known from that one look-up (lstat, as the walk looks at the
// last component: a dangling link is found as the walk finds it; every component before it must
// be a directory or lead to one for lstat to succeed). When that path is missing, `missing` says
// so, and the walk does not look it up again. Otherwise the walk starts after the working
// directory when the system finds it in those spellings (once per run when look-ups are kept).
// Returns the components taken.
size_t KnownPrefix(const std::vector<NameComponent>& components, PathUse use, Text& path,
                   Text& missing, std::optional<bool>& directory) {
  const size_t all = components.size();
  struct stat info;
  if (all > 0) {
    const Text whole = LikelyPath(components, use);
    if (!whole.empty()) {
      if (HostLstatReached(whole, info) == 0) {
        path = whole;
        directory = S_ISDIR(info.st_mode);
        return all;
      }
      if (errno == ENOENT) missing = whole;
    }
  }
  size_t host = 0;
  while (host + 1 < all && components[host].fromHost) ++host;
  if (host == 0) return 0;
  const Text prefix = FirstSpellingPath(components, host);
  if (prefix.empty()) return 0;
  if (!gKeepLookUps || prefix != gCheckedPrefix) {
    if (HostStatReached(prefix, info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    if (gKeepLookUps) gCheckedPrefix = prefix;
  }
  path = prefix;
  return host;
}

}  // namespace

std::optional<std::string> HostWorkingDirectory() {
  // A run's names are built on the name its directory had at the start, which HostReach turns
  // back into the held directory.
  if (std::optional<std::string> held = HostRunDirectoryName()) return held;
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

bool HostWorkingDirectoryBeyondPathLimit() {
  static_assert(kHostPathLimit == PATH_MAX);
  // The system's own answer, without the C library's piecing together of a longer name.
  const int saved = errno;
  std::vector<char> buffer(PATH_MAX);
  const bool beyond =
      syscall(SYS_getcwd, buffer.data(), buffer.size()) < 0 && errno == ENAMETOOLONG;
  errno = saved;
  return beyond;
}

void KeepDirectoryLookUps(bool keep) {
  gKeepLookUps = keep;
  // Looked up afresh from the next name on.
  gWorkingDirectoryName.clear();
  gCheckedPrefix.clear();
  gKnownDirectories.clear();
}

std::string PathOfMissingFile(const HostPath& notFound) {
  return Join(notFound.searched, notFound.component);
}

HostPath ResolveFileName(const Text& name, PathUse use) {
  HostPath result;
  const std::vector<Text>* cwd = CurrentDirComponents();
  if (cwd == nullptr) {
    result.problem = PathProblem::PathNotFound;
    result.error = errno;
    result.directoryNameBeyondPathLimit = HostWorkingDirectoryBeyondPathLimit();
    return result;
  }
  const FullName full = MakeFullName(name, *cwd);
  if (full.problem != PathProblem::None) {
    result.problem = full.problem;
    result.component = full.offending;
    return result;
  }

  Text path = "/";
  Text missing;
  for (size_t i = KnownPrefix(full.components, use, path, missing, result.directory);
       i < full.components.size(); ++i) {
    const NameComponent& component = full.components[i];
    const bool last = i + 1 == full.components.size();
    bool unreadable = false;
    Text copy;
    const bool destructive = use == PathUse::NewOrExisting || use == PathUse::FileToDelete;
    // A directory found earlier in the run (reading its parent again, as the data directory
    // written in another letter case would need in every name, is the dearest step).
    if ((!last || use == PathUse::Directory) && gKeepLookUps) {
      if (const Text* known = KnownEntry(path, component); known != nullptr) {
        const Text directory = Join(path, *known);
        if (IsDirectory(directory)) {
          path = directory;
          continue;
        }
      }
    }
    const std::optional<Text> entry =
        FindEntry(path, component, last && destructive, missing, unreadable, copy);
    const int readError = unreadable ? errno : 0;
    if (!last) {
      // A directory we may search but not read: the system decides whether the name is there.
      if (!entry && unreadable) {
        path = Join(path, component.given);
        continue;
      }
      if (!entry || !IsDirectory(Join(path, *entry))) {
        result.problem = PathProblem::PathNotFound;
        result.searched = path;
        result.component = entry ? *entry : component.given;
        result.notDirectory = entry.has_value();
        result.error = readError;
        if (!entry) result.copy = copy;
        return result;
      }
      if (gKeepLookUps) gKnownDirectories.push_back({path, component.given, *entry});
      path = Join(path, *entry);
      continue;
    }
    if (entry) {
      path = Join(path, *entry);
    } else if (use == PathUse::NewOrExisting ||
               (unreadable && (use == PathUse::ExistingFile || use == PathUse::Directory))) {
      // A directory we may not read: the open itself reports the refusal.
      path = Join(path, component.given);
    } else {
      result.problem =
          use == PathUse::Directory ? PathProblem::PathNotFound : PathProblem::FileNotFound;
      result.searched = path;
      result.component = component.given;
      result.error = readError;
      result.copy = copy;
      return result;
    }
  }
  result.path = path;
  return result;
}

}  // namespace ravlo
