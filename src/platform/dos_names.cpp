/*
 * Turns a name given by the program into components on drive C: by text rules alone, without
 * asking the host whether anything exists. The name loses its drive letter, is checked for
 * forbidden characters, and is then split at either slash. Its pieces are pushed one by one onto a
 * copy of the current directory's components, or onto an empty list when it starts at the root.
 * Each piece pushed keeps the given spelling beside its 8.3 forms, and the length limit is tested
 * last, on the upper-case path.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <cstring>

namespace ravlo {

bool IsForbidden(unsigned char c) {
  return c < 32 || c == '"' || c == '*' || c == '?' ||
         (c != 0 && std::strchr("+,:;<=>[]|", c) != nullptr);
}

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

NameComponent MakeComponent(const Text& given, bool fromHost) {
  NameComponent component;
  component.given = given;
  component.fromHost = fromHost;
  component.shortened = ShortenComponent(given);
  component.dos = UpperCase(component.shortened);
  return component;
}

// Appends one component, resolving "." and "..".
void Push(std::vector<NameComponent>& components, const Text& given, bool fromHost) {
  if (given.empty() || given == ".") return;
  if (given == "..") {
    if (!components.empty()) components.pop_back();
    return;
  }
  components.push_back(MakeComponent(given, fromHost));
}

// The components of the current directory, made once for the directory a run names its files
// from (the same for every relative name) instead of for each name.
const std::vector<NameComponent>& CurrentDirComponents(const std::vector<Text>& currentDir) {
  // Kept between calls and rebuilt when the directory differs, so the reference returned holds
  // good only until then; MakeFullName copies the list before it pushes or pops.
  static std::vector<Text> madeFor;
  static std::vector<NameComponent> components;
  static bool made = false;
  if (!made || madeFor != currentDir) {
    components.clear();
    for (const Text& part : currentDir) Push(components, part, true);
    madeFor = currentDir;
    made = true;
  }
  return components;
}

}  // namespace

Text ShortenComponent(const Text& component) {
  const size_t point = component.find('.');
  // Without a point, `point` is npos and the size decides: LONGFILENAME gives LONGFILE and then
  // NAM. A point at offset 8 also ends the name, and is skipped below.
  const size_t nameLength = point < 8 ? point : std::min<size_t>(component.size(), 8);
  Text result = component.substr(0, nameLength);
  size_t extensionStart = nameLength;
  if (extensionStart < component.size() && component[extensionStart] == '.') ++extensionStart;
  const Text extension = component.substr(std::min(extensionStart, component.size()), 3);
  if (!extension.empty()) result += "." + extension;
  return result;
}

Text DosComponent(const Text& component) {
  return UpperCase(ShortenComponent(component));
}

std::optional<Text> CopiedName(const Text& entry) {
  constexpr size_t kLongestBase = 8;
  constexpr size_t kLongestExtension = 3;
  const size_t point = entry.find('.');
  if (point == 0 || point == Text::npos || point > kLongestBase) return std::nullopt;
  const size_t next = entry.find('.', point + 1);
  // NET.1.bak has points at 3 and 5, one character between them, and gives NET.1; bbs.data.1 has
  // four between and is refused.
  if (next == Text::npos || next - point - 1 > kLongestExtension) return std::nullopt;
  return entry.substr(0, next);
}

FullName MakeFullName(const Text& name, const std::vector<Text>& currentDir) {
  FullName full;
  Text rest = name;
  const bool hasDrive = rest.size() >= 2 && rest[1] == ':' &&
                        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
  if (hasDrive) rest.erase(0, 2);
  // Runs before the drive is judged, so D:A*B is a BadName for its asterisk, not an OtherDrive.
  for (unsigned char c : rest) {
    if (IsForbidden(c)) {
      full.problem = PathProblem::BadName;
      full.offending = Text(1, static_cast<char>(c));
      return full;
    }
  }
  if (hasDrive && name[0] != 'C' && name[0] != 'c') {
    full.problem = PathProblem::OtherDrive;
    full.offending = name.substr(0, 2);
    return full;
  }

  // C:NAME is relative just as NAME is; only a leading slash starts from the root.
  if (rest.empty() || !IsSeparator(rest[0])) {
    full.components = CurrentDirComponents(currentDir);
  }
  size_t start = 0;
  // The pass at `start` equal to the size may yield an empty piece, which Push drops, as it does
  // between doubled slashes.
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    Push(full.components, rest.substr(start, end - start), false);
    start = end + 1;
  }

  // Measured after ".." is resolved and names are shortened, so a longer spelling can still fit.
  if (static_cast<long>(DosPathText(full.components).size()) > kLongestFullPath) {
    full.problem = PathProblem::BadName;
    full.components.clear();
  }
  return full;
}

Text DosPathText(const std::vector<NameComponent>& components) {
  Text path = "C:";
  if (components.empty()) return path + "\\";
  for (const NameComponent& component : components) path += "\\" + component.dos;
  return path;
}

}  // namespace ravlo
