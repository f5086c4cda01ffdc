// The installed program and the Debian package: the right files, and a program that runs from
// its installed place with nothing beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install/install_support.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

namespace fs = std::filesystem;

// Regular files below a directory, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// Runs `args` with the built program and with `installed` in two fresh directories and
// expects the same bytes and status: the installed copy needs nothing from the build tree.
void ExpectSameRun(const std::string& installed, const std::vector<std::string>& args) {
  ScratchDir builtDir;
  ScratchDir installedDir;
  RunResult built = RunRavlo(builtDir.path(), args);
  std::vector<std::string> argv = {installed};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult copy = RunProgram(installedDir.path(), argv);
  EXPECT_EQ(Visible(copy.out), Visible(built.out));
  EXPECT_EQ(copy.status, built.status);
}

// Installing and packaging take a few seconds, not the default bound of a single run.
RunOptions Patient() {
  RunOptions options;
  options.timeoutSeconds = 100;
  return options;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    RunResult result = RunProgram(
        BuildDir(), {CMakeCommand(), "--install", BuildDir(), "--prefix", prefix_.path()},
        Patient());
    ASSERT_EQ(result.status, 0) << result.out << result.err;
  }
  std::string Installed(const std::string& relative) const { return prefix_ / relative; }

  ScratchDir prefix_;
};

TEST_F(Install, PutsTheProgramAndItsManualPageAndNothingElse) {
  EXPECT_EQ(FilesBelow(prefix_.path()),
            (std::set<std::string>{"bin/ravlo", "share/man/man1/ravlo.1"}));
  EXPECT_EQ(ReadWholeFile(Installed("share/man/man1/ravlo.1")), ReadWholeFile(ManPagePath()));
  fs::perms perms = fs::status(Installed("bin/ravlo")).permissions();
  EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
}

TEST_F(Install, InstalledProgramRunsLikeTheBuiltOne) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"HELP"}, {"bbs"}, {}, {"NETWORKID="}}) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    ExpectSameRun(Installed("bin/ravlo"), args);
  }
}

// The package is built from the configured build tree into a directory of its own, so that
// nothing is written where other tests read.
class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindOnPath("dpkg-deb").empty()) GTEST_SKIP() << "dpkg-deb is not installed";
    RunResult result = RunProgram(out_.path(),
                                  {CPackCommand(), "-G", "DEB", "--config",
                                   BuildDir() + "/CPackConfig.cmake", "-B", out_.path()},
                                  Patient());
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    for (const auto& entry : fs::directory_iterator(out_.path())) {
      if (entry.path().extension() == ".deb") package_ = entry.path().string();
    }
    ASSERT_FALSE(package_.empty()) << "no .deb in " << out_.path();
  }

  std::string DpkgDeb(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"dpkg-deb"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult result = RunProgram(out_.path(), argv);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }

  ScratchDir out_;
  std::string package_;
};

TEST_F(DebianPackage, HoldsTheProgramAndTheManualPage) {
  std::set<std::string> files;
  std::istringstream listing(DpkgDeb({"-c", package_}));
  std::string line;
  while (std::getline(listing, line)) {
    if (!line.empty() && line[0] != 'd') files.insert(line.substr(line.rfind(' ') + 1));
  }
  EXPECT_EQ(files, (std::set<std::string>{"./usr/bin/ravlo", "./usr/share/man/man1/ravlo.1"}));
}

TEST_F(DebianPackage, ControlFieldsNameOnlyTheRuntimeLibraries) {
  EXPECT_EQ(DpkgDeb({"-f", package_, "Package"}), "ravlo\n");
  EXPECT_EQ(DpkgDeb({"-f", package_, "Section"}), "utils\n");
  EXPECT_NE(DpkgDeb({"-f", package_, "Maintainer"}).find('@'), std::string::npos);
  EXPECT_NE(DpkgDeb({"-f", package_, "Description"}), "");
  // Only what the program links against: the C and C++ runtime libraries.
  std::istringstream depends(DpkgDeb({"-f", package_, "Depends"}));
  std::string dependency;
  while (std::getline(depends, dependency, ',')) {
    std::istringstream words(dependency);
    std::string name;
    words >> name;
    if (name.empty()) continue;
    EXPECT_TRUE(name == "libc6" || name == "libstdc++6" || name == "libgcc-s1") << name;
  }
}

TEST_F(DebianPackage, PackagedProgramRuns) {
  ScratchDir root;
  DpkgDeb({"-x", package_, root.path()});
  ExpectSameRun(root / "usr/bin/ravlo", {"HELP"});
}

}  // namespace
}  // namespace ravlo::testing
