// The README's two commands, exactly as written there, on a machine without GoogleTest: the
// first builds only the program and checks the example BBS, the second fails at once with a
// message that names the packages to install. GoogleTest is hidden in a private mount
// namespace (empty file systems over its headers and its CMake files), and the commands run
// in a copy of the source tree, so that neither this build nor the source tree is touched.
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

}  // namespace
}  // namespace ravlo::testing
