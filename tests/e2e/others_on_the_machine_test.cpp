// Other users on the same machine, and a working directory that moves: nobody but the run's own
// user can change what belongs to the run, and the run keeps to the directory it started in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "e2e/check_fixture.h"
#include "e2e/editor_expect.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

using namespace std::chrono_literals;

unsigned ModeOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return 07777;
  return info.st_mode & 07777;
}

// The program run under `mask` (octal, as the shell writes it) with `args`.
std::vector<std::string> UnderUmask(const std::string& mask, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"sh", "-c", "umask " + mask + " && exec \"$0\" \"$@\"",
                                   RavloBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The listing is the run's own whatever the umask: under umask 000 another user could empty it
// and so turn the run's answer into "Net 1 not configured in VCONFIG". The dialler, which runs
// while the listing stands, notes its mode.
TEST(RunsOwnFiles, ListingIsReadAndWrittenByTheRunsUserOnly) {
  for (const std::string mask : {"000", "022", "277"}) {
    FixtureBbs bbs;
    bbs.dir.WriteScript("vnet", "stat -c %a abcd.efg > listing.mode\n");
    const RunResult run = RunProgram(bbs.dir.path(), UnderUmask(mask, {"NETWORKID=1"}));
    EXPECT_EQ(run.status, 0) << mask << ": " << run.err;
    EXPECT_EQ(bbs.dir.Read("listing.mode"), "600\n") << "umask " << mask;
    EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
  }
}

std::string TemporarySettingsFile(const ScratchDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind(".ravlo-", 0) == 0) return entry.path();
  }
  return "";
}

// A new settings file is the run's own too (what the umask leaves of 0600); a rewritten one
// keeps the mode of the file it replaces.
TEST(RunsOwnFiles, SettingsFileWrittenByTheEditor) {
  struct Case {
    std::string mask;
    unsigned before;  // 0: no ravlo.cfg before
    unsigned after;
  };
  for (const Case& c :
       {Case{"000", 0, 0600}, Case{"022", 0, 0600}, Case{"077", 0, 0600}, Case{"277", 0, 0400},
        Case{"000", 0640, 0640}, Case{"000", 0604, 0604}, Case{"077", 0644, 0644}}) {
    const std::string what = "umask " + c.mask + ", before " + std::to_string(c.before);
    ScratchDir dir;
    RunOptions options;
    if (c.before != 0) {
      dir.Write("ravlo.cfg", "C:\\OLD\\\r\nC:\\OLD\\CALLERS.LOG\r\n");
      ASSERT_EQ(chmod((dir / "ravlo.cfg").c_str(), c.before), 0);
      options.stdinBytes = "\n\n\n";  // keep both values, write them
    } else {
      options.stdinBytes = "d\ny\nl\ny\n\n";
    }
    const RunResult run = RunProgram(dir.path(), UnderUmask(c.mask, {"CONFIG"}), options);
    EXPECT_EQ(run.status, 0) << what << ": " << run.err;
    EXPECT_EQ(ModeOf(dir / "ravlo.cfg"), c.after) << what;
  }
}

// While the new settings file is written under its temporary name, under umask 000, no other
// user may read or change it (the program is held inside its fsync, before it takes its place).
TEST(RunsOwnFiles, TemporarySettingsFileIsTheRunsOwn) {
  ScratchDir dir;
  ScratchDir markers;
  RunOptions options;
  options.stdinBytes = "d\ny\nl\ny\n\n";
  options.setEnv = {{"LD_PRELOAD", RAVLO_PAUSE_LIBRARY},
                    {"RAVLO_TEST_PAUSE_MARKER", markers / "in-fsync"},
                    {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  auto run = std::async(std::launch::async, [&] {
    return RunProgram(dir.path(), UnderUmask("000", {"CONFIG"}), options);
  });
  ASSERT_TRUE(WaitUntil([&] { return markers.Exists("in-fsync"); }));
  const std::string temporary = TemporarySettingsFile(dir);
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(ModeOf(temporary), 0600u);
  const RunResult ran = run.get();
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ModeOf(dir / "ravlo.cfg"), 0600u);
}

// The working directory renamed while the dialler runs (a backup restored, a directory moved),
// and a new directory of the old name made with a listing of its own: the closing step deletes
// the run's own listing, in the directory the run started in, and leaves the other one alone.
TEST(MovedDirectory, ClosingStepDeletesTheRunsOwnListing) {
  ScratchDir parent;
  const std::string bbs = parent / "bbs";
  const std::string moved = parent / "bbs.moved";
  parent.Write("bbs/ravlo.cfg", Crlf("DATA\\") + Crlf("DATA\\CALLERS.LOG"));
  parent.Write("bbs/DATA/NETWORKS.LST", "1,1,ALPHA\r\n");
  parent.Write("bbs/DATA/NET.1", "SERVER=12 A\r\n");
  parent.WriteScript("bbs/vnet", "mv '" + bbs + "' '" + moved + "' && mkdir '" + bbs +
                                     "' && printf theirs > '" + bbs + "/abcd.efg'\n" +
                                     "for a in \"$@\"; do printf '[%s]' \"$a\"; done; "
                                     "printf '\\r\\n'\n");
  const RunResult run = RunRavlo(bbs, {"NETWORKID=1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(Dialled("12", "1")), std::string::npos) << Visible(run.out);
  ASSERT_TRUE(std::filesystem::is_directory(moved)) << "the dialler did not move the directory";
  EXPECT_FALSE(std::filesystem::exists(moved + "/abcd.efg")) << "the run's listing was left";
  EXPECT_EQ(parent.Read("bbs/abcd.efg"), "theirs") << "the new directory's file was deleted";
}

}  // namespace
}  // namespace ravlo::testing
