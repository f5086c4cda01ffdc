#include "platform/host_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/host_run_directory.h"

namespace ravlo {
namespace {

// A run's directories are taken to stay as they are while it lasts (moments): then the working
// directory's name is read once, and so is which entry a directory component names.
bool gKeepLookUps = false;
Text gWorkingDirectoryName;  // once read, when look-ups are kept

// A directory component of a name and the entry of its parent it was found as.
struct KnownDirectory {
  Text parent;
  Text dos;
  Text entry;
};
std::vector<KnownDirectory> gKnownDirectories;

const Text* KnownEntry(const Text& parent, const Text& dos) {
  for (const KnownDirectory& known : gKnownDirectories) {
    if (known.parent == parent && known.dos == dos) return &known.entry;
  }
  return nullptr;
}

// The current directory's components, as the host names them.
bool CurrentDirComponents(std::vector<Text>& components) {
  components.clear();
  if (!gKeepLookUps || gWorkingDirectoryName.empty()) {
    std::optional<std::string> name = HostWorkingDirectory();
    if (!name) return false;
    gWorkingDirectoryName = std::move(*name);
  }
  const Text& cwd = gWorkingDirectoryName;
  size_t start = 0;
  while (start < cwd.size()) {
    size_t end = cwd.find('/', start);
    if (end == Text::npos) end = cwd.size();
    if (end > start) components.push_back(cwd.substr(start, end - start));
    start = end + 1;
  }
  return true;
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
// part, the host's own name).
const Text& FirstSpelling(const NameComponent& component) {
  return component.given;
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
std::optional<Text> FindEntry(const Text& dir, const NameComponent& component, bool ownNameOnly,
                              bool& unreadable, Text& copy) {
  unreadable = false;
  copy.clear();
  const Text& given = component.given;
  if (given != "." && given != ".." && Exists(Join(dir, given))) return given;
  DIR* stream = HostOpenDirectoryReached(dir);
  if (stream == nullptr) {
    unreadable = true;
    return std::nullopt;
  }
  std::optional<Text> whole;
  std::optional<Text> shortForm;
  while (const dirent* entry = readdir(stream)) {
    const Text name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (EqualIgnoringCase(name, given)) {
      if (!whole || name < *whole) whole = name;
      continue;
    }
    if (whole) continue;
    if (CopiedName(name)) {
      if (CopyOf(name, component) && (copy.empty() || name < copy)) copy = name;
      continue;
    }
    if (DosComponent(name) != component.dos || (ownNameOnly && !OwnName(name, component))) {
      continue;
    }
    if (!shortForm || name < *shortForm) shortForm = name;
  }
  closedir(stream);
  if (whole || shortForm) copy.clear();
  return whole ? whole : shortForm;
}

// The path of components [0, count) each in its first spelling, as the walk below would find
// them if every one of them exists; empty when a spelling is one the walk would not take.
Text FirstSpellingPath(const std::vector<NameComponent>& components, size_t count) {
  Text path;
  for (size_t i = 0; i < count; ++i) {
    const Text& spelling = FirstSpelling(components[i]);
    if (spelling == "." || spelling == ".." || DosComponent(spelling) != components[i].dos) {
      return Text();
    }
    path += "/" + spelling;
  }
  return path.empty() ? "/" : path;
}

// Where the walk may start: the walk takes the first spelling of a component whenever it exists,
// so when the system finds the whole name, or the current directory, in those spellings, the
// walk's result up to there is known from that one look-up. Returns the components taken.
size_t KnownPrefix(const std::vector<NameComponent>& components, Text& path) {
  const size_t all = components.size();
  struct stat info;
  if (all > 0) {
    const Text whole = FirstSpellingPath(components, all);
    // stat, not lstat: every component before the last must be a directory or lead to one,
    // and a last one that is a dangling link is left to the walk.
    if (!whole.empty() && HostStatReached(whole, info) == 0) {
      path = whole;
      return all;
    }
  }
  size_t host = 0;
  while (host + 1 < all && components[host].fromHost) ++host;
  if (host == 0) return 0;
  const Text prefix = FirstSpellingPath(components, host);
  if (prefix.empty() || HostStatReached(prefix, info) != 0 || !S_ISDIR(info.st_mode)) return 0;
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

void KeepDirectoryLookUps(bool keep) {
  gKeepLookUps = keep;
  // Looked up afresh from the next name on.
  gWorkingDirectoryName.clear();
  gKnownDirectories.clear();
}

std::string PathOfMissingFile(const HostPath& notFound) {
  return Join(notFound.searched, notFound.component);
}

HostPath ResolveFileName(const Text& name, PathUse use) {
  HostPath result;
  std::vector<Text> cwd;
  if (!CurrentDirComponents(cwd)) {
    result.problem = PathProblem::PathNotFound;
    result.error = errno;
    return result;
  }
  const FullName full = MakeFullName(name, cwd);
  if (full.problem != PathProblem::None) {
    result.problem = full.problem;
    result.component = full.offending;
    return result;
  }

  Text path = "/";
  for (size_t i = KnownPrefix(full.components, path); i < full.components.size(); ++i) {
    const NameComponent& component = full.components[i];
    const bool last = i + 1 == full.components.size();
    bool unreadable = false;
    Text copy;
    const bool destructive = use == PathUse::NewOrExisting || use == PathUse::FileToDelete;
    // A directory found earlier in the run (reading its parent again, as the data directory
    // written in another letter case would need in every name, is the dearest step).
    if ((!last || use == PathUse::Directory) && gKeepLookUps) {
      if (const Text* known = KnownEntry(path, component.dos); known != nullptr) {
        const Text directory = Join(path, *known);
        if (IsDirectory(directory)) {
          path = directory;
          continue;
        }
      }
    }
    const std::optional<Text> entry =
        FindEntry(path, component, last && destructive, unreadable, copy);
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
      if (gKeepLookUps) gKnownDirectories.push_back({path, component.dos, *entry});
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
