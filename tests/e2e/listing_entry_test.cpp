// What may stand under the listing's name "abcd.efg" before a run, and probes whose listing
// cannot be made: each run leaves every other file as it was, never hangs, and ends with the
// answer it gives without that entry or with the failure report of the system's error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/check_fixture.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

using Clock = std::chrono::steady_clock;

// What a check of network 1 on the fixture shows before its first probe's listing is read, and
// the whole run when the hub has called.
std::string BeforeFirstProbe() {
  return TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG") +
         Crlf("Net Name=ALPHA  Net Type= 1 ") + Crlf("Found Networks.lst- ALPHA");
}

std::string Connected() {
  return TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG") +
         NetworkLines("ALPHA", "1") + Crlf("Server = 12") + Crlf("Found DATA\\CALLERS.LOG") +
         kConnected;
}

bool Root() {
  return getuid() == 0;
}

// The program as the other user when the tests run as root, so that files of "another user"
// (root's) can be made; as the tests' own user otherwise.
std::vector<std::string> Argv(bool asOtherUser, const std::vector<std::string>& args) {
  if (asOtherUser) return AsOtherUser(args);
  std::vector<std::string> argv = {RavloBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

struct EntryCase {
  std::string name;
  // Makes the entry; the BBS directory also holds "victim", a file of the test's user.
  void (*make)(const FixtureBbs&);
  bool asOtherUser;     // needs the program to run as someone else than the files' owner
  std::string failure;  // the report's message; empty: the run gives its answer
};

void PrintTo(const EntryCase& c, std::ostream* out) {
  *out << c.name;
}

void Link(const FixtureBbs& b, const std::string& to) {
  ASSERT_EQ(symlink(to.c_str(), (b.dir / "abcd.efg").c_str()), 0);
}

const std::string kVictim = "a file of someone's, not a listing\r\nNET.1\r\n";

class ListingEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ListingEntry, IsNeverWrittenThroughAndNeverHangs) {
  const EntryCase& c = GetParam();
  if (c.asOtherUser && !(Root() && CanRunAsOtherUser())) {
    GTEST_SKIP() << "files of another user need root to be made, and a user to run as";
  }
  FixtureBbs bbs;
  bbs.Log("ALPHA hub @12 called\r\n");
  bbs.dir.Write("victim", kVictim);
  bbs.dir.MakeDir("sub");
  bbs.dir.Write("sub/keep", kVictim);
  // Everyone may read the victim and write it: only the program's care keeps it whole.
  chmod((bbs.dir / "victim").c_str(), 0666);
  if (c.asOtherUser) chmod(bbs.dir.path().c_str(), 0777);
  c.make(bbs);
  const auto before = FilesBesideListing(bbs.dir);

  RunOptions options;
  options.timeoutSeconds = 10;
  const auto start = Clock::now();
  const RunResult run = RunProgram(bbs.dir.path(), Argv(c.asOtherUser, {"NETWORKID=1"}), options);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(8)) << "the run hung";

  if (c.failure.empty()) {
    EXPECT_EQ(Visible(run.out), Visible(Connected()));
    EXPECT_EQ(run.status, 0) << run.err;
  } else {
    EXPECT_EQ(Visible(MaskAddresses(run.out)),
              Visible(BeforeFirstProbe() + FailureReport(c.failure)));
    EXPECT_EQ(run.status, 255);
  }
  EXPECT_EQ(FilesBesideListing(bbs.dir), before);
  EXPECT_FALSE(bbs.dir.Exists("made-by-link"));
  chmod(bbs.dir.path().c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(
    Listing, ListingEntry,
    ::testing::Values(
        EntryCase{"LinkToOwnFile", [](const FixtureBbs& b) { Link(b, "victim"); }, false, ""},
        EntryCase{"LinkToAnotherUsersFile", [](const FixtureBbs& b) { Link(b, "victim"); }, true,
                  ""},
        EntryCase{"DanglingLink", [](const FixtureBbs& b) { Link(b, "made-by-link"); }, false, ""},
        EntryCase{"LinkToDirectory", [](const FixtureBbs& b) { Link(b, "sub"); }, false, ""},
        EntryCase{"LinkToDevZero", [](const FixtureBbs& b) { Link(b, "/dev/zero"); }, false, ""},
        EntryCase{"HardLink",
                  [](const FixtureBbs& b) {
                    ASSERT_EQ(link((b.dir / "victim").c_str(), (b.dir / "abcd.efg").c_str()), 0);
                  },
                  false, ""},
        EntryCase{
            "Fifo",
            [](const FixtureBbs& b) { ASSERT_EQ(mkfifo((b.dir / "abcd.efg").c_str(), 0666), 0); },
            false, ""},
        EntryCase{"Directory", [](const FixtureBbs& b) { b.dir.Write("abcd.efg/inside", kVictim); },
                  false, "Path/File access error"},
        // The sticky bit lets nobody remove a file of root's, however writable the directory.
        EntryCase{"AnotherUsersFileInAStickyDirectory",
                  [](const FixtureBbs& b) {
                    b.dir.Write("abcd.efg", kVictim);
                    chmod(b.dir.path().c_str(), 01777);
                  },
                  true, "Permission denied"},
        // An old listing that would make NET.1 look present if it were read.
        EntryCase{"ReadOnlyDirectoryWithAnOldListing",
                  [](const FixtureBbs& b) {
                    b.dir.Write("abcd.efg", kVictim);
                    chmod(b.dir.path().c_str(), 0555);
                  },
                  true, "Permission denied"}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

// A read-only directory needs no other user when the tests do not run as root.
TEST(ListingEntryAsOwner, ReadOnlyDirectoryWithAnOldListing) {
  if (Root()) GTEST_SKIP() << "root writes into read-only directories; the table runs it as nobody";
  FixtureBbs bbs;
  bbs.Log("ALPHA hub @12 called\r\n");
  bbs.dir.Write("abcd.efg", kVictim);
  chmod(bbs.dir.path().c_str(), 0555);
  const RunResult run = bbs.Run({"NETWORKID=1"});
  chmod(bbs.dir.path().c_str(), 0755);
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(BeforeFirstProbe() + FailureReport("Permission denied")));
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(bbs.dir.Read("abcd.efg"), kVictim);
}

// A command processor that writes no listing: the old one is gone before it runs, so the probe
// finds none instead of reading someone else's.
TEST(ListingEntryWithComspec, OldListingIsNotReadInPlaceOfTheProcessorsOwn) {
  FixtureBbs bbs;
  bbs.Log("ALPHA hub @12 called\r\n");
  bbs.dir.WriteScript("cmd.sh", "exit 0\n");
  bbs.dir.Write("abcd.efg", "NET.1\r\n");
  RunOptions options;
  options.setEnv["COMSPEC"] = bbs.dir / "cmd.sh";
  options.unsetEnv.clear();
  const RunResult run = bbs.Run({"NETWORKID=1"}, options);
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(BeforeFirstProbe() + FailureReport("File not found")));
  EXPECT_EQ(run.status, 255);
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
}

// A working directory that may be written and entered but not read takes turns all the same:
// the turn is not taken on the directory itself.
TEST(WorkingDirectoryLock, DirectoryThatMayNotBeReadStillTakesTurns) {
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "cannot run the program as another user";
  FixtureBbs bbs;
  bbs.Log("ALPHA hub @12 called\r\n");
  chmod(bbs.dir.path().c_str(), 0333);
  const RunResult run = RunProgram(bbs.dir.path(), Argv(true, {"NETWORKID=1"}));
  chmod(bbs.dir.path().c_str(), 0755);
  EXPECT_EQ(Visible(run.out), Visible(Connected()));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
}

// --- Probes whose listing cannot be made ------------------------------------------------------

struct ProbeCase {
  std::string name;
  std::string failure;
  // A shell line that runs the program ("$@") on the fixture in the current directory; exit
  // status 99 when what it needs is not there.
  std::string script;
  bool asOtherUser = false;
  void (*make)(const FixtureBbs&) = nullptr;
};

void PrintTo(const ProbeCase& c, std::ostream* out) {
  *out << c.name;
}

class ProbeFault : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeFault, EndsWithItsFailureReport) {
  const ProbeCase& c = GetParam();
  if (c.asOtherUser && !CanRunAsOtherUser()) {
    GTEST_SKIP() << "cannot run the program as another user";
  }
  FixtureBbs bbs;
  bbs.Log("ALPHA hub @12 called\r\n");
  if (c.asOtherUser) chmod(bbs.dir.path().c_str(), 0777);
  if (c.make) c.make(bbs);
  // "$@" in the script is the program, run as the case asks.
  std::vector<std::string> argv = {"sh", "-c", c.script, "sh"};
  const std::vector<std::string> program = Argv(c.asOtherUser, {});
  argv.insert(argv.end(), program.begin(), program.end());
  RunOptions options;
  options.timeoutSeconds = 20;
  const RunResult run = RunProgram(bbs.dir.path(), argv, options);
  if (run.status == 99) GTEST_SKIP() << "not available here: " << run.err;
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(BeforeFirstProbe() + FailureReport(c.failure)));
  EXPECT_EQ(run.status, 255) << run.err;
  chmod((bbs.dir / "DATA").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(
    Listing, ProbeFault,
    ::testing::Values(
        // The data directory may be entered (its files opened by name) but not read.
        ProbeCase{"UnreadableDataDirectory", "Permission denied", "exec \"$@\" NETWORKID=1", true,
                  [](const FixtureBbs& b) { chmod((b.dir / "DATA").c_str(), 0311); }},
        ProbeCase{"FileSizeLimit", "Disk full",
                  "trap '' XFSZ; ulimit -f 0 || exit 99; exec \"$@\" NETWORKID=1"},
        // 0 to 2, the working directory, the place of the turn's lock file, the lock file and
        // the listing leave no descriptor to read the directory with. Descriptors that the
        // test's own runner left open below the limit are closed first.
        ProbeCase{"TooFewDescriptors", "Too many files",
                  "exec 3<&- 4<&- 5<&- 6<&-; ulimit -n 7 || exit 99; exec \"$@\" NETWORKID=1"}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

// A full file system: the BBS on a small tmpfs in a private mount namespace, filled up.
TEST(ProbeFaultFullFileSystem, EndsWithDiskFull) {
  ScratchDir dir;
  FixtureBbs bbs;
  bbs.Log("ALPHA hub @12 called\r\n");
  dir.MakeDir("fs");
  const std::string script =
      "mount -t tmpfs -o size=64k tmpfs fs || exit 99; cp -a \"$1\"/. fs/ && cd fs && "
      "{ dd if=/dev/zero of=filler bs=4096 count=64 2>/dev/null; true; } && exec \"$0\" "
      "NETWORKID=1";
  const RunResult run =
      RunProgram(dir.path(), InPrivateMounts(script, {RavloBinary(), bbs.dir.path()}));
  if (NoPrivateMounts(run)) {
    GTEST_SKIP() << "no private mount namespace here: " << run.err;
  }
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(BeforeFirstProbe() + FailureReport("Disk full")));
  EXPECT_EQ(run.status, 255) << run.err;
}

}  // namespace
}  // namespace ravlo::testing
