// The files that set a contributor's tools up: the editor settings agree with the formatter's
// and with the tree as it is written, clang-tidy takes its configuration, and the changelog
// has a place for what is not released yet.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "install/install_support.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

namespace fs = std::filesystem;

using Section = std::map<std::string, std::string>;

// The sections of an .editorconfig by their glob; the lines before the first, under "".
std::map<std::string, Section> EditorConfig() {
  std::map<std::string, Section> sections;
  std::string current;
  for (std::string line : SplitLines(ReadWholeFile(SourceDir() + "/.editorconfig"))) {
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      current = line.substr(1, line.rfind(']') - 1);
      sections[current];
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = FoldSpaces(line.substr(0, equals));
    sections[current][key] = FoldSpaces(line.substr(equals + 1));
  }
  return sections;
}

// The "Key: value" lines of .clang-format.
std::map<std::string, std::string> ClangFormat() {
  std::map<std::string, std::string> options;
  for (const std::string& line : SplitLines(ReadWholeFile(SourceDir() + "/.clang-format"))) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      options[line.substr(0, colon)] = FoldSpaces(line.substr(colon + 1));
    }
  }
  return options;
}

TEST(EditorConfig, MatchesClangFormatForTheCxxFiles) {
  auto sections = EditorConfig();
  EXPECT_EQ(sections[""]["root"], "true");
  const std::map<std::string, std::string> format = ClangFormat();
  ASSERT_TRUE(format.contains("IndentWidth") && format.contains("ColumnLimit"));
  const std::string cxx = "*.{cpp,cc,h}";
  ASSERT_TRUE(sections.contains(cxx));
  EXPECT_EQ(sections[cxx]["indent_style"], "space");
  EXPECT_EQ(sections[cxx]["indent_size"], format.at("IndentWidth"));
  EXPECT_EQ(sections[cxx]["max_line_length"], format.at("ColumnLimit"));
}

// What [*] asks of every file (but the BBS's own files of the example and the fuzz seeds,
// which keep code page 437 and CR LF) holds for the tree as it is.
TEST(EditorConfig, EveryFileIsWrittenAsItSays) {
  auto sections = EditorConfig();
  Section& all = sections["*"];
  EXPECT_EQ(all["end_of_line"], "lf");
  EXPECT_EQ(all["insert_final_newline"], "true");
  EXPECT_EQ(all["trim_trailing_whitespace"], "true");
  EXPECT_EQ(all["indent_style"], "space");
  EXPECT_EQ(sections["{examples/bbs/**,fuzz/corpus/**}"]["end_of_line"], "unset");
  const std::vector<std::string> roots = {"src",    "tests", "man",  "examples", "packaging",
                                          "compat", "bench", "fuzz", ".ci",      "completion"};
  std::vector<std::string> files = {"CMakeLists.txt", "README.md",   "CHANGELOG.md",
                                    ".editorconfig",  ".clang-tidy", ".clang-format"};
  for (const std::string& root : roots) {
    for (const auto& entry : fs::recursive_directory_iterator(SourceDir() + "/" + root)) {
      const std::string relative = fs::relative(entry.path(), SourceDir()).string();
      if (!entry.is_regular_file() || relative.starts_with("examples/bbs/") ||
          relative.starts_with("fuzz/corpus/")) {
        continue;
      }
      files.push_back(relative);
    }
  }
  EXPECT_GT(files.size(), 100u);
  for (const std::string& file : files) {
    const std::string bytes = ReadWholeFile(SourceDir() + "/" + file);
    if (bytes.empty()) continue;
    EXPECT_EQ(bytes.back(), '\n') << file << ": no line end at the end";
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << file << ": a CR";
    EXPECT_EQ(bytes.find(" \n"), std::string::npos) << file << ": a space at a line's end";
    EXPECT_EQ(bytes.find("\n\t"), std::string::npos) << file << ": a tab indents a line";
  }
}

// clang-tidy reads the configuration and enables the checks it names (CI runs them).
TEST(ClangTidy, TakesTheConfiguration) {
  std::string tidy = FindOnPath("clang-tidy-14");
  if (tidy.empty()) tidy = FindOnPath("clang-tidy");
  if (tidy.empty()) GTEST_SKIP() << "clang-tidy is not installed";
  ScratchDir dir;
  dir.Write("probe.cpp", "int main() { return 0; }\n");
  RunResult result = RunProgram(SourceDir(), {tidy, "--config-file=" + SourceDir() + "/.clang-tidy",
                                              "--list-checks", dir / "probe.cpp", "--"});
  EXPECT_EQ(result.status, 0) << result.err;
  for (const char* check :
       {"bugprone-use-after-move", "performance-unnecessary-copy-initialization",
        "modernize-use-override", "readability-container-size-empty"}) {
    EXPECT_NE(result.out.find(std::string("    ") + check + "\n"), std::string::npos) << check;
  }
  EXPECT_EQ(result.out.find("readability-braces-around-statements"), std::string::npos);
}

// The changelog keeps a section for changes not released yet at its top, above the newest
// version, which the package's changelog leaves out.
TEST(Changelog, KeepsAnUnreleasedSectionAboveTheNewestVersion) {
  std::vector<std::string> headings;
  for (const std::string& line : SplitLines(ReadWholeFile(SourceDir() + "/CHANGELOG.md"))) {
    if (line.starts_with("## ")) headings.push_back(line);
  }
  ASSERT_GE(headings.size(), 2u);
  EXPECT_EQ(headings[0], "## [Unreleased]");
  EXPECT_TRUE(headings[1].starts_with("## [" RAVLO_VERSION "] - ")) << headings[1];
}

}  // namespace
}  // namespace ravlo::testing
