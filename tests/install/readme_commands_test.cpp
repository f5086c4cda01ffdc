// The README's two commands, exactly as written there, on a machine without GoogleTest: the
// first builds only the program and checks the example BBS, the second fails at once with a
// message that names the packages to install. GoogleTest is hidden in a private mount
// namespace (empty file systems over its headers and its CMake files), and the commands run
// in a copy of the source tree, so that neither this build nor the source tree is touched.
// Also what a newcomer meets next: the clang build and the release build each in a directory
// of their own, leaving the test build as it was, and the quick start's lines run twice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "install/install_support.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

namespace fs = std::filesystem;

// The README's command line (indented, starting with the configure step) that holds `holding`.
std::string ReadmeCommand(const std::string& holding) {
  std::istringstream lines(ReadWholeFile(SourceDir() + "/README.md"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("    cmake -S . -B build && ") &&
        line.find(holding) != std::string::npos) {
      return line.substr(4);
    }
  }
  return "";
}

// The source tree without its build trees and version control.
void CopySourceTree(const std::string& to) {
  for (const auto& entry : fs::directory_iterator(SourceDir())) {
    const std::string name = entry.path().filename().string();
    if (name == ".git" || fs::exists(entry.path() / "CMakeCache.txt")) continue;
    fs::copy(entry.path(), fs::path(to) / name,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

// Everywhere CMake looks for GoogleTest on Debian and in /usr/local.
const char kHideGoogleTest[] = R"(
for dir in /usr/include/gtest /usr/include/gmock /usr/lib/cmake/GTest /usr/lib/*/cmake/GTest \
           /usr/share/cmake/GTest /usr/local/include/gtest /usr/local/include/gmock \
           /usr/local/lib/cmake/GTest /usr/local/lib/*/cmake/GTest; do
  if [ -d "$dir" ]; then mount -t tmpfs none "$dir" || exit 99; fi
done
[ ! -e /usr/include/gtest/gtest.h ] || exit 99
cd "$1" && exec bash -c "$2"
)";

struct Outcome {
  RunResult run;
  bool skipped = false;
};

Outcome RunWithoutGoogleTest(const std::string& tree, const std::string& command) {
  RunOptions options;
  // Two processors, as on the small boards the README's parallel build is meant for; it also
  // keeps this build from crowding the tests that run beside it.
  options.setEnv["OMP_NUM_THREADS"] = "2";
  // The compiler that built these tests builds the program in the copy too.
  options.setEnv["CXX"] = RAVLO_CXX_COMPILER;
  options.timeoutSeconds = 600;
  Outcome outcome;
  outcome.run = RunProgram(tree, InPrivateMounts(kHideGoogleTest, {"sh", tree, command}), options);
  outcome.skipped = NoPrivateMounts(outcome.run);
  return outcome;
}

TEST(ReadmeCommands, WithoutGoogleTestTheExampleRunsAndTheTestCommandSaysWhatToInstall) {
  if (RAVLO_SANITIZED) GTEST_SKIP() << "builds a plain copy; the plain build's run checks it";
  if (FindOnPath("unshare").empty()) GTEST_SKIP() << "unshare is not installed";
  const std::string example = ReadmeCommand("examples/run-example.sh build/ravlo");
  const std::string tests = ReadmeCommand("ctest --test-dir build");
  ASSERT_NE(example, "");
  ASSERT_NE(tests, "");
  ScratchDir tree;
  CopySourceTree(tree.path());

  Outcome first = RunWithoutGoogleTest(tree.path(), example);
  if (first.skipped) GTEST_SKIP() << "no private mount namespace here: " << first.run.err;
  const std::string firstOut = first.run.out + first.run.err;
  EXPECT_EQ(first.run.status, 0) << firstOut;
  EXPECT_NE(firstOut.find("-- GoogleTest was not found, so the tests are off: to build them, "
                          "install libgtest-dev libgmock-dev"),
            std::string::npos)
      << firstOut;
  EXPECT_NE(firstOut.find("-DRAVLO_TESTS=OFF"), std::string::npos) << firstOut;
  EXPECT_NE(firstOut.find("Already Connected.... Returning\n"), std::string::npos) << firstOut;
  EXPECT_NE(firstOut.find("vnet (stand-in): dialling server 40 for network 2\n"), std::string::npos)
      << firstOut;
  EXPECT_TRUE(fs::exists(tree / "build/ravlo"));
  // Only what the example needs: the program and its library, no test binary.
  EXPECT_FALSE(fs::exists(tree / "build/ravlo_tests"));

  Outcome second = RunWithoutGoogleTest(tree.path(), tests);
  const std::string secondOut = second.run.out + second.run.err;
  EXPECT_NE(second.run.status, 0) << secondOut;
  EXPECT_NE(secondOut.find("tests_are_off"), std::string::npos) << secondOut;
  EXPECT_NE(secondOut.find("GoogleTest was not found, so the tests are off: to build them, "
                           "install libgtest-dev libgmock-dev"),
            std::string::npos)
      << secondOut;
  EXPECT_EQ(secondOut.find("No tests were found"), std::string::npos) << secondOut;
  EXPECT_FALSE(fs::exists(tree / "build/ravlo_tests"));
}

// Every configure command of the README (a line that starts with `cmake -S . -B`), trimmed.
std::vector<std::string> ReadmeConfigureCommands() {
  std::istringstream lines(ReadWholeFile(SourceDir() + "/README.md"));
  std::vector<std::string> commands;
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, 13, "cmake -S . -B") == 0)
      commands.push_back(line.substr(start));
  }
  return commands;
}

// The build directory a configure command names (the word after -B).
std::string BuildDirOf(const std::string& command) {
  std::istringstream words(command);
  std::string word;
  while (words >> word)
    if (word == "-B" && words >> word) return word;
  return "";
}

// The first step of a command line (up to its first " && ").
std::string FirstStep(const std::string& command) {
  return command.substr(0, command.find(" && "));
}

// A value of a CMake cache, or empty.
std::string CacheValue(const std::string& cache, const std::string& name) {
  std::istringstream lines(cache);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with(name + ":")) return line.substr(line.find('=') + 1);
  }
  return "";
}

// The clang build and the release build of the README each use a directory of their own:
// configured after the test build, they leave its compiler and its tests as they were, and each
// configure says whether the tests are on.
TEST(ReadmeCommands, EachBuildHasADirectoryOfItsOwn) {
  if (RAVLO_SANITIZED) GTEST_SKIP() << "configures a plain copy; the plain build's run checks it";
  const std::vector<std::string> commands = ReadmeConfigureCommands();
  std::string clang, release;
  for (const std::string& command : commands) {
    if (command.find("-DCMAKE_CXX_COMPILER=clang++") != std::string::npos && clang.empty())
      clang = command;
    if (command.find("-DRAVLO_TESTS=OFF") != std::string::npos &&
        command.find("-DCMAKE_BUILD_TYPE=Release") != std::string::npos)
      release = command;
  }
  ASSERT_NE(clang, "") << "no clang build command in the README";
  ASSERT_NE(release, "") << "no release build command in the README";
  const std::string releaseDir = BuildDirOf(release);
  EXPECT_NE(BuildDirOf(clang), "build") << clang;
  EXPECT_NE(releaseDir, "build") << release;
  EXPECT_NE(BuildDirOf(clang), releaseDir);
  // The install and the package are taken from the release build's directory.
  const std::string readme = ReadWholeFile(SourceDir() + "/README.md");
  for (const std::string& step : {"sudo cmake --install " + releaseDir + " --prefix",
                                  "(cd " + releaseDir + " && cpack -G DEB)",
                                  "sudo apt install ./" + releaseDir + "/ravlo_"}) {
    EXPECT_NE(readme.find(step), std::string::npos) << step;
  }
  EXPECT_EQ(readme.find("add `-DCMAKE_CXX_COMPILER=clang++` to the first step"), std::string::npos);

  ScratchDir tree;
  CopySourceTree(tree.path());
  RunOptions options;
  options.setEnv["CXX"] = RAVLO_CXX_COMPILER;
  options.unsetEnv = {"COMSPEC", "CMAKE_GENERATOR", "CXXFLAGS", "LDFLAGS", "CPPFLAGS"};
  options.timeoutSeconds = 300;
  const RunResult tests = RunProgram(
      tree.path(), {"bash", "-c", FirstStep(ReadmeCommand("ctest --test-dir build"))}, options);
  ASSERT_EQ(tests.status, 0) << tests.out << tests.err;
  EXPECT_NE(tests.out.find("-- The tests are on: cmake --build " + tree.path() +
                           "/build builds them and ctest --test-dir " + tree.path() +
                           "/build runs them."),
            std::string::npos)
      << tests.out;
  const std::string before = ReadWholeFile(tree / "build/CMakeCache.txt");

  std::vector<std::string> others = {FirstStep(release)};
  if (!FindOnPath("clang++").empty()) others.push_back(FirstStep(clang));
  for (const std::string& command : others) {
    const RunResult run = RunProgram(tree.path(), {"bash", "-c", command}, options);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.out << run.err;
    if (command == FirstStep(release)) {
      EXPECT_NE(run.out.find("-- The tests are off (-DRAVLO_TESTS=OFF)."), std::string::npos)
          << run.out;
    }
  }
  const std::string after = ReadWholeFile(tree / "build/CMakeCache.txt");
  for (const char* name : {"CMAKE_CXX_COMPILER", "RAVLO_TESTS", "CMAKE_BUILD_TYPE"}) {
    EXPECT_EQ(CacheValue(after, name), CacheValue(before, name)) << name;
  }
  EXPECT_NE(CacheValue(after, "RAVLO_TESTS"), "OFF");
}

// The quick start's lines by hand, run twice as a newcomer would: each time into a fresh
// temporary directory (never one inside the last copy), and each time the same answers.
TEST(ReadmeCommands, QuickStartRunsAgainIntoAFreshDirectory) {
  std::istringstream lines(ReadWholeFile(SourceDir() + "/README.md"));
  std::string line, block;
  bool inBlock = false;
  while (std::getline(lines, line)) {
    if (!inBlock && line.starts_with("    ravlo=$PWD/build/ravlo")) inBlock = true;
    if (inBlock && !line.starts_with("    ")) break;
    if (inBlock) block += line.substr(4) + "\n";
  }
  ASSERT_NE(block, "") << "no quick start lines in the README";

  // A tree with what the lines use: the program as build/ravlo and the example BBS.
  ScratchDir tree;
  std::filesystem::create_directories(tree / "build");
  std::filesystem::create_symlink(RavloBinary(), tree / "build/ravlo");
  std::filesystem::create_directories(tree / "examples");
  fs::copy(SourceDir() + "/examples/bbs", tree / "examples/bbs", fs::copy_options::recursive);
  ScratchDir temporary;
  RunOptions options;
  options.setEnv["TMPDIR"] = temporary.path();
  std::vector<std::string> outputs;
  for (int round = 0; round < 2; ++round) {
    const RunResult run = RunProgram(tree.path(), {"bash", "-c", block}, options);
    outputs.push_back(run.out);
    EXPECT_NE(run.out.find("Already Connected.... Returning\r\n"), std::string::npos)
        << round << "\n"
        << Visible(run.out) << run.err;
    EXPECT_NE(run.out.find("vnet (stand-in): dialling server 40 for network 2"), std::string::npos)
        << round;
    EXPECT_NE(run.out.find("Net 4 not configured in VCONFIG"), std::string::npos) << round;
  }
  // Two copies, side by side, each the example BBS itself.
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(temporary.path())) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 2u);
  for (const fs::path& copy : copies) {
    EXPECT_TRUE(fs::exists(copy / "data/NETWORKS.LST")) << copy;
    EXPECT_TRUE(fs::exists(copy / "ravlo.cfg")) << copy;
    EXPECT_FALSE(fs::exists(copy / "bbs")) << copy;
  }
}

}  // namespace
}  // namespace ravlo::testing
