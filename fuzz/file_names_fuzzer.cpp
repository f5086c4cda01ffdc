// The name rules of OpenFile over any name: the full DOS name (MakeFullName) and the Linux file
// it finds in a small tree (ResolveFileName) for each of the three uses.
//
// A name with a forbidden character is a bad name, one on another drive is refused; otherwise every
// component is in the 8.3 form, upper-cased, none is empty, "." or "..", and the full path keeps
// to 128 characters. A name that resolves gives a path of as many components, each an entry
// whose own 8.3 form is the component's (a new file's last one: the name as passed), never "."
// or ".."; an existing file resolved for reading exists.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "fuzz_support.h"
#include "platform/dos_names.h"
#include "platform/host_paths.h"

namespace {

using namespace ravlo;

std::vector<Text> SplitPath(const std::string& path) {
  std::vector<Text> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

const std::string& Tree() {
  static const std::string tree = fuzz::ScratchRoot() + "/bbs";
  return tree;
}

// The tree the names are resolved in, and its components as the current directory.
const std::vector<Text>& TreeCwd() {
  static const std::vector<Text> cwd = [] {
    const std::string& tree = Tree();
    for (const char* file :
         {"data/networks.lst", "data/NET.1", "data/net.1", "data/Net.12345", "data/callers.log",
          "bbs_files/readme", "Long Name With Spaces.txt", "a.b.c", ".hidden", "UPPER.TXT",
          "upper.txt", "dir.with.points/x", "data/sub/deeper/file.ext"}) {
      fuzz::WriteFile(tree + "/" + file, "x\r\n");
    }
    fuzz::WorkingIn inTree(tree);
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) fuzz::Finding("getcwd");
    return SplitPath(here);
  }();
  return cwd;
}

bool HasForbidden(const Text& name) {
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  for (std::size_t i = drive ? 2 : 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 32 || std::strchr("+,:;<=>[]|\"*?", c) != nullptr) return true;
  }
  return false;
}

void CheckComponent(const NameComponent& component, const Text& name) {
  const Text& dos = component.dos;
  if (dos.empty() || dos == "." || dos == "..") fuzz::Finding("empty, . or .. component", name);
  if (dos.find_first_of("/\\") != Text::npos) fuzz::Finding("separator in a component", name);
  if (dos != UpperCase(component.shortened)) fuzz::Finding("component not upper-cased", name);
  const std::size_t point = dos.find('.');
  const std::size_t base = point == Text::npos ? dos.size() : point;
  if (base > 8 || (point != Text::npos && dos.size() - point - 1 > 3)) {
    fuzz::Finding("component not 8.3", dos);
  }
}

void CheckFullName(const Text& name, const FullName& full) {
  const bool forbidden = HasForbidden(name);
  if (forbidden && full.problem != PathProblem::BadName)
    fuzz::Finding("forbidden character accepted", name);
  if (full.problem != PathProblem::None && full.problem != PathProblem::BadName &&
      full.problem != PathProblem::OtherDrive) {
    fuzz::Finding("unexpected name failure", std::to_string(static_cast<int>(full.problem)));
  }
  if (full.problem != PathProblem::None) return;
  if (name.size() >= 2 && name[1] == ':' && name[0] != 'c' && name[0] != 'C') {
    fuzz::Finding("another drive accepted", name);
  }
  if (static_cast<long>(DosPathText(full.components).size()) > kLongestFullPath) {
    fuzz::Finding("full path over 128 characters", name);
  }
  for (const NameComponent& component : full.components) {
    if (!component.fromHost) CheckComponent(component, name);
  }
}

void CheckResolved(const Text& name, PathUse use, const FullName& full) {
  const HostPath host = ResolveFileName(name, use);
  if (full.problem != PathProblem::None) {
    if (host.problem != full.problem) fuzz::Finding("resolving changed the name's failure", name);
    return;
  }
  if (host.problem != PathProblem::None) {
    if (host.problem != PathProblem::FileNotFound && host.problem != PathProblem::PathNotFound) {
      fuzz::Finding("unexpected resolve failure", std::to_string(static_cast<int>(host.problem)));
    }
    return;
  }
  if (host.path.empty() || host.path[0] != '/') fuzz::Finding("path not absolute", host.path);
  const std::vector<Text> parts = SplitPath(host.path);
  if (parts.size() != full.components.size()) fuzz::Finding("path of another depth", host.path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const NameComponent& component = full.components[i];
    if (parts[i] == "." || parts[i] == "..") fuzz::Finding(". or .. in the path", host.path);
    const bool created = i + 1 == parts.size() && parts[i] == component.given;
    if (!created && DosComponent(parts[i]) != component.dos) {
      fuzz::Finding("entry does not match its component", host.path);
    }
  }
  // Only inside the tree: names may climb out of it into directories that others change.
  struct stat info;
  if (use == PathUse::ExistingFile && host.path.rfind(Tree() + "/", 0) == 0 &&
      lstat(host.path.c_str(), &info) != 0) {
    fuzz::Finding("existing file does not exist", host.path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<Text>& cwd = TreeCwd();
  FuzzedDataProvider input(data, size);
  const int use = input.ConsumeIntegralInRange(0, 2);
  const Text name = input.ConsumeRemainingBytesAsString();
  fuzz::WorkingIn inTree(Tree());
  const FullName full = MakeFullName(name, cwd);
  CheckFullName(name, full);
  CheckResolved(name,
                use == 0   ? PathUse::ExistingFile
                : use == 1 ? PathUse::NewOrExisting
                           : PathUse::Directory,
                full);
  return 0;
}
