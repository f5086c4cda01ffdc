/*
 * Finds tools on PATH, reads files whole and passes on paths fixed at build time, so that tests
 * can run those tools and compare what they produce. The rest turns roff source into searchable
 * text: each line loses its request name and grouping quotes, then has its escapes replaced, and
 * the joined result is folded to single spaces. Text to be looked for in it needs the same
 * folding, or line breaks and padding would prevent a match.
 */
#include "install/install_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/run_ravlo.h"

namespace ravlo::testing {

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry means the current directory.
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string ManPagePath() {
  return SourceDir() + "/man/ravlo.1";
}
std::string BuildDir() {
  return RAVLO_BUILD_DIR;
}
std::string CMakeCommand() {
  return RAVLO_CMAKE_COMMAND;
}
std::string CPackCommand() {
  return RAVLO_CPACK_COMMAND;
}

namespace {

// The named characters the manual page uses, as a reader sees them.
const std::map<std::string, std::string> kNamedCharacters = {
    {"dq", "\""}, {"aq", "'"}, {"em", "-"}, {"en", "-"}, {"bu", "*"}, {"rs", "\\"}, {"ti", "~"},
};

// Each case leaves `i` on the last character of its escape, because the loop's own step moves past
// it. A lone backslash at the end of the line is kept.
std::string ReplaceEscapes(const std::string& line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      text += line[i];
      continue;
    }
    char kind = line[++i];
    switch (kind) {
      case 'e':
      case '\\':
        text += '\\';
        break;
      case '-':
        text += '-';
        break;
      case '~':
      case ' ':
        text += ' ';
        break;
      case '&':
      case 'c':
      case '/':
      case ',':
        break;
      case 'f':  // font change: \fB, \f(CW, \f[CR]
        if (i + 1 < line.size() && line[i + 1] == '(') {
          // For `\f(CW` this goes from the `f` to the `W`.
          i += 3;
        } else if (i + 1 < line.size() && line[i + 1] == '[') {
          i = line.find(']', i);
          // Left at npos, `i` would wrap to 0 on the loop's increment and the line would be read
          // again from its start.
          if (i == std::string::npos) i = line.size();
        } else {
          i += 1;
        }
        break;
      case '(': {  // \(xx
        std::string name = line.substr(i + 1, 2);
        auto found = kNamedCharacters.find(name);
        text += found != kNamedCharacters.end() ? found->second : "";
        i += 2;
        break;
      }
      case '[': {  // \[name]
        size_t end = line.find(']', i);
        // Without a closing bracket the name is empty, nothing is added and the rest of the line
        // is dropped.
        std::string name = line.substr(i + 1, end == std::string::npos ? 0 : end - i - 1);
        auto found = kNamedCharacters.find(name);
        text += found != kNamedCharacters.end() ? found->second : "";
        i = end == std::string::npos ? line.size() : end;
        break;
      }
      default:
        text += kind;
        break;
    }
  }
  return text;
}

}  // namespace

std::string RoffPlainText(const std::string& roff) {
  std::string joined;
  std::istringstream lines(roff);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(".\\\"", 0) == 0) continue;  // comment
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
      // A request or macro: its name goes, its arguments are text; quotes only group them.
      size_t space = line.find(' ');
      line = space == std::string::npos ? "" : line.substr(space + 1);
      std::string unquoted;
      for (char c : line) {
        if (c != '"') unquoted += c;
      }
      // Quotes go before escapes are replaced, so a `\(dq` in an argument still comes out as a
      // quote character.
      line = unquoted;
    }
    joined += ReplaceEscapes(line);
    joined += ' ';
  }
  return FoldSpaces(joined);
}

// A space is written only once a later visible character arrives, so none ends up at either end: "
// a \n b " gives "a b".
std::string FoldSpaces(const std::string& text) {
  std::string folded;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    if (space && !folded.empty()) folded += ' ';
    space = false;
    folded += c;
  }
  return folded;
}

}  // namespace ravlo::testing
