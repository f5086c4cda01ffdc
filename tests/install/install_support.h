// Helpers for the tests of the installed program, its package and its manual page.
#pragma once

#include <string>

namespace ravlo::testing {

// Full path of a program found on PATH, or empty when there is none.
std::string FindOnPath(const std::string& program);

// The whole file, or throws.
std::string ReadWholeFile(const std::string& path);

// The manual page's source in the source tree.
std::string ManPagePath();

// Build tree and the CMake tools that configured it.
std::string BuildDir();
std::string CMakeCommand();
std::string CPackCommand();

// Text of roff source as a reader sees it, for searching: requests and macro names dropped,
// escapes replaced by the characters they stand for, quotes dropped, and every run of white
// space (line ends included) made one space.
std::string RoffPlainText(const std::string& roff);

// The same white-space folding for a text looked for in RoffPlainText: runs made one space,
// nothing at either end.
std::string FoldSpaces(const std::string& text);

}  // namespace ravlo::testing
