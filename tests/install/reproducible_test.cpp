// The same commit gives the same package: two copies of the source tree at different paths, each
// configured, built and packed in a build directory of its own without SOURCE_DATE_EPOCH, give a
// .deb of the same bytes, whose files carry the commit's time and whose program names no path of
// the machine that built it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "install/install_support.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

namespace fs = std::filesystem;

RunOptions BuildOptions() {
  RunOptions options;
  options.setEnv["CXX"] = RAVLO_CXX_COMPILER;
  options.unsetEnv = {
      "COMSPEC", "SOURCE_DATE_EPOCH", "CMAKE_GENERATOR", "CXXFLAGS",
      "LDFLAGS", "CPPFLAGS",          "MAKEFLAGS",       "CMAKE_BUILD_PARALLEL_LEVEL"};
  options.timeoutSeconds = 600;
  return options;
}

// The source tree (without its build trees) at `to`, still a checkout of the same commit: its
// .git names this tree's repository.
void CopyCheckout(const std::string& to, const std::string& gitDir) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(SourceDir())) {
    const std::string name = entry.path().filename().string();
    if (name == ".git" || fs::exists(entry.path() / "CMakeCache.txt")) continue;
    fs::copy(entry.path(), fs::path(to) / name,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  std::ofstream(to + "/.git") << "gitdir: " << gitDir << "\n";
}

// Configures, builds the program and packs it; the .deb's path, or empty.
std::string BuildPackage(const std::string& source, const std::string& build) {
  const RunOptions options = BuildOptions();
  const RunResult configure = RunProgram(source,
                                         {CMakeCommand(), "-S", source, "-B", build,
                                          "-DRAVLO_TESTS=OFF", "-DCMAKE_BUILD_TYPE=Release"},
                                         options);
  EXPECT_EQ(configure.status, 0) << configure.out << configure.err;
  const RunResult compile = RunProgram(
      source, {CMakeCommand(), "--build", build, "--target", "ravlo", "--parallel", "4"}, options);
  EXPECT_EQ(compile.status, 0) << compile.out << compile.err;
  const RunResult pack = RunProgram(build, {CPackCommand(), "-G", "DEB"}, options);
  EXPECT_EQ(pack.status, 0) << pack.out << pack.err;
  for (const auto& entry : fs::directory_iterator(build)) {
    if (entry.path().extension() == ".deb") return entry.path().string();
  }
  return "";
}

TEST(DebianReproducible, TwoBuildsOfTheSameCommitGiveTheSameBytes) {
  if (RAVLO_SANITIZED) GTEST_SKIP() << "builds a plain copy; the plain build's run checks it";
  if (FindOnPath("dpkg-deb").empty()) GTEST_SKIP() << "dpkg-deb is not installed";
  if (FindOnPath("git").empty()) GTEST_SKIP() << "git is not installed";
  const RunResult gitDir =
      RunProgram(SourceDir(), {"git", "-C", SourceDir(), "rev-parse", "--absolute-git-dir"});
  if (gitDir.status != 0) GTEST_SKIP() << "the source tree is not a git checkout";
  const RunResult commitTime =
      RunProgram(SourceDir(), {"git", "-C", SourceDir(), "log", "-1", "--format=%ct"});
  ASSERT_EQ(commitTime.status, 0) << commitTime.err;
  std::string dir = gitDir.out.substr(0, gitDir.out.find('\n'));

  // Two machines, as far as paths go: other source and build directories, of other lengths.
  ScratchDir first, second;
  const std::string sources[2] = {first / "ravlo", second / "src/somewhere/else/ravlo-2.0.0"};
  const std::string builds[2] = {first / "ravlo/build", second / "package-build"};
  std::string packages[2];
  for (int i = 0; i < 2; ++i) {
    CopyCheckout(sources[i], dir);
    packages[i] = BuildPackage(sources[i], builds[i]);
    ASSERT_NE(packages[i], "") << "no .deb in " << builds[i];
  }
  EXPECT_TRUE(ReadWholeFile(packages[0]) == ReadWholeFile(packages[1]))
      << packages[0] << " and " << packages[1] << " differ";

  // Each program names neither its source nor its build directory (nor the test's scratch).
  for (int i = 0; i < 2; ++i) {
    const std::string program = ReadWholeFile(builds[i] + "/ravlo");
    for (const std::string& path : {sources[i], builds[i], first.path(), second.path()}) {
      EXPECT_EQ(program.find(path), std::string::npos) << path << " in " << builds[i];
    }
  }

  // Every file of the package carries the commit's time.
  const RunResult times = RunProgram(
      first.path(),
      {"sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -tv --full-time --utc", packages[0]});
  ASSERT_EQ(times.status, 0) << times.err;
  const RunResult commitDate = RunProgram(
      first.path(), {"date", "-u", "-d", "@" + commitTime.out.substr(0, commitTime.out.find('\n')),
                     "+%Y-%m-%d %H:%M:%S"});
  const std::string stamp = commitDate.out.substr(0, commitDate.out.find('\n'));
  std::istringstream lines(times.out);
  std::string line;
  int files = 0;
  while (std::getline(lines, line)) {
    ++files;
    EXPECT_NE(line.find(" " + stamp + " "), std::string::npos) << line << " is not " << stamp;
  }
  EXPECT_GT(files, 5) << times.out;
}

}  // namespace
}  // namespace ravlo::testing
