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

// The example BBS in a scratch directory, its settings written as a Linux user would, with
// slashes: the installed program must find everything from there.
struct ExampleBbs {
  ScratchDir dir;
  ExampleBbs() {
    fs::copy(SourceDir() + "/examples/bbs", dir.path(), fs::copy_options::recursive);
    dir.Write("ravlo.cfg", dir.path() + "/data/\r\n" + dir.path() + "/data/CALLERS.LOG\r\n");
  }
};

TEST_F(Install, InstalledProgramChecksTheExampleBbs) {
  ExampleBbs example;
  const auto before = example.dir.Snapshot();
  struct Road {
    std::vector<std::string> args;
    std::string ending;
  };
  const std::vector<Road> roads = {
      {{"NETWORKID=1"}, "Already Connected.... Returning\r\n"},
      {{"networkid=2"}, "vnet (stand-in): dialling server 40 for network 2\n"},
      {{"FORCE", "NETWORKID=1"}, "vnet (stand-in): dialling server 12 for network 1\n"},
      {{"NETWORKID=3"}, "Ravlo works only on Type 1 (VNET) type nets currently.\r\n"},
      {{"NETWORKID=4"}, "Net 4 not configured in VCONFIG\r\n"},
      {{"NETWORKID=5"}, "You have no server!\r\n"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.args.back());
    std::vector<std::string> argv = {Installed("bin/ravlo")};
    argv.insert(argv.end(), road.args.begin(), road.args.end());
    RunResult installed = RunProgram(example.dir.path(), argv);
    RunResult built = RunRavlo(example.dir.path(), road.args);
    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_TRUE(installed.out.ends_with(road.ending)) << Visible(installed.out);
    EXPECT_EQ(Visible(installed.out), Visible(built.out));
    EXPECT_FALSE(example.dir.Exists("abcd.efg"));
    EXPECT_EQ(example.dir.Snapshot(), before);
  }
}

TEST_F(Install, ExampleScriptRunsTheInstalledProgram) {
  RunResult result = RunProgram(
      SourceDir(), {"bash", SourceDir() + "/examples/run-example.sh", Installed("bin/ravlo")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Already Connected.... Returning\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("vnet (stand-in): dialling server 40 for network 2\n"),
            std::string::npos)
      << result.out;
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
#if RAVLO_SANITIZED
    // A sanitizer build links the sanitizers' runtime libraries as well.
    if (name.rfind("libasan", 0) == 0 || name.rfind("libubsan", 0) == 0) continue;
#endif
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
