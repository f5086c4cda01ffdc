// Other users on the same machine, and a working directory that moves: nobody but the run's own
// user can change what belongs to the run, and the run keeps to the directory it started in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "e2e/check_fixture.h"
#include "e2e/editor_expect.h"
#include "e2e/turns.h"
#include "support/banner_bytes.h"
#include "support/run_ravlo.h"
#include "support/shimmed_run.h"

namespace ravlo::testing {
namespace {

using namespace std::chrono_literals;

unsigned ModeOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return 07777;
  return info.st_mode & 07777;
}

// The program run under `mask` (octal, as the shell writes it) with `args`.
std::vector<std::string> UnderUmask(const std::string& mask, const std::vector<std::string>& args,
                                    const std::string& binary = RavloBinary()) {
  std::vector<std::string> argv = {"sh", "-c", "umask " + mask + " && exec \"$0\" \"$@\"", binary};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The user the program runs as under AsOtherUser.
unsigned Runner() {
  return getuid() == 0 && CanRunAsOtherUser() ? kOtherUser : geteuid();
}

// A dialler that holds its dial while the file "hold" stands; "dialling" stands meanwhile.
constexpr const char* kHeldDialler =
    ": > dialling\n"
    "while [ -e hold ]; do sleep 0.02; done\n"
    "rm -f dialling\n"
    "for a in \"$@\"; do printf '[%s]' \"$a\"; done; printf '\\r\\n'\n";

// Network 1, whose hub has called, and network 2, which is dialled; the directory and its files
// are the runner's, or may be used by it.
struct SharedBbs : FixtureBbs {
  SharedBbs() {
    List("1,1,ALPHA\r\n2,1,BETA\r\n");
    Net("2", "SERVER=40\r\n");
    Log("ALPHA hub @12 called\r\n");
    dir.WriteScript("vnet", kHeldDialler);
    chmod(dir.path().c_str(), 0777);
  }
  RunResult RunAsRunner(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return RunProgram(dir.path(), AsOtherUser(args), options);
  }
  std::future<RunResult> Start(const std::vector<std::string>& args) {
    return std::async(std::launch::async, [this, args] { return RunAsRunner(args); });
  }
  ~SharedBbs() {
    chmod(dir.path().c_str(), 0700);
    std::filesystem::remove(dir / "hold");
  }
};

// A user who may read, and even write, the working directory but is not the run's user takes
// a flock on the directory (today anyone's "flock DIR sleep 600"): no check waits for it.
TEST(Turns, AnotherUsersLockOnTheDirectoryHoldsUpNoCheck) {
  SharedBbs bbs;
  const RunResult alone = bbs.RunAsRunner({"NETWORKID=1"});
  ASSERT_NE(alone.out.find("Already Connected"), std::string::npos) << alone.out << alone.err;
  const int fd = open(bbs.dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  RunOptions bounded;
  bounded.timeoutSeconds = 10;
  const RunResult run = bbs.RunAsRunner({"NETWORKID=1"}, bounded);
  close(fd);
  EXPECT_EQ(Visible(run.out), Visible(alone.out));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// The turn is a lock file that only the runner may open: mode 0600 in a directory of its own
// of mode 0700, named by the working directory's identity; nothing is made in the working
// directory, and the file goes with the turn.
TEST(Turns, LockFileIsTheRunnersOwn) {
  SharedBbs bbs;
  const std::string lock = TurnLockFile(bbs.dir.path(), Runner());
  bbs.dir.WriteScript("vnet",
                      "stat -c '%a %u' '" + lock + "' '" + TurnPlace(Runner()) + "' > lock.seen\n");
  const auto before = bbs.dir.Snapshot();
  const RunResult run = bbs.RunAsRunner({"NETWORKID=2"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string uid = std::to_string(Runner());
  EXPECT_EQ(bbs.dir.Read("lock.seen"), "600 " + uid + "\n700 " + uid + "\n");
  auto after = bbs.dir.Snapshot();
  after.erase("lock.seen");
  EXPECT_EQ(after, before);
  EXPECT_FALSE(std::filesystem::exists(lock)) << "the turn's file was left";
}

// A working directory that may be searched but not read (mode 0311) takes turns too: a check
// started while another dials waits for it, and then answers as it does alone.
TEST(Turns, DirectoryThatMayBeSearchedButNotReadTakesTurns) {
  SharedBbs bbs;
  const RunResult connected = bbs.RunAsRunner({"NETWORKID=1"});
  const RunResult dialled = bbs.RunAsRunner({"NETWORKID=2"});
  ASSERT_EQ(dialled.err, "");
  if (getuid() == 0) {
    ASSERT_EQ(chown(bbs.dir.path().c_str(), Runner(), Runner()), 0);
  }
  ASSERT_EQ(chmod(bbs.dir.path().c_str(), 0311), 0);
  bbs.dir.Write("hold", "");
  auto dial = bbs.Start({"NETWORKID=2"});
  ASSERT_TRUE(WaitUntil([&] { return bbs.dir.Exists("dialling"); }));
  auto check = bbs.Start({"NETWORKID=1"});
  EXPECT_NE(check.wait_for(700ms), std::future_status::ready) << "the check did not wait";
  std::filesystem::remove(bbs.dir / "hold");
  const RunResult first = dial.get(), second = check.get();
  EXPECT_EQ(Visible(first.out), Visible(dialled.out));
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(Visible(second.out), Visible(connected.out));
  EXPECT_EQ(second.err, "");
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
}

// No turn can be had where the place of the lock files is not the running user's own (another
// user made it first, or anyone may write it): a check ends with the failure report of that
// (Permission denied) and says why, never goes on beside another run; HELP and BBS leave a
// listing alone. In a mount namespace of its own, with a /dev/shm of its own.
TEST(Turns, NoTurnEndsTheCheckWithItsFailureReport) {
  struct Case {
    std::string name;
    std::string make;  // shell lines that spoil the place $place
    std::string why;
    bool needsRoot;
  };
  for (const Case& c : {
           Case{"writable by others", "mkdir \"$place\" && chmod 0777 \"$place\"",
                "may be written by others (mode 0777)", false},
           Case{"a link", "mkdir /dev/shm/elsewhere && ln -s elsewhere \"$place\"",
                "is a symbolic link, not a directory of this run's user", false},
           Case{"another user's", "mkdir -m 0700 \"$place\" && chown 65534:65534 \"$place\"",
                "belongs to user " + UserName(65534) + ", not to this run's user root", true},
       }) {
    if (c.needsRoot && getuid() != 0) continue;
    for (const std::string keyword : {"NETWORKID=1", "HELP", "BBS"}) {
      SharedBbs bbs;
      chmod(bbs.dir.path().c_str(), 0700);
      bbs.dir.Write("abcd.efg", "theirs");
      const std::string script =
          "mount -t tmpfs -o mode=1777 tmpfs /dev/shm || exit 99\n"
          "place=/dev/shm/ravlo-$(id -u)\n" +
          c.make + " || exit 98\nexec \"$0\" \"$@\"";
      const RunResult run =
          RunProgram(bbs.dir.path(), InPrivateMounts(script, {RavloBinary(), keyword}));
      if (NoPrivateMounts(run)) GTEST_SKIP() << "no private mount namespace here";
      const std::string what = c.name + ", " + keyword;
      ASSERT_NE(run.status, 98) << what;
      EXPECT_EQ(bbs.dir.Read("abcd.efg"), "theirs") << what;
      if (std::string(keyword) != "NETWORKID=1") {
        EXPECT_EQ(run.status, 0) << what;
        EXPECT_EQ(run.err, "") << what;
        continue;
      }
      EXPECT_EQ(run.status, 255) << what;
      EXPECT_EQ(Visible(MaskAddresses(run.out)),
                Visible(TitleBannerBytes() + FailureReport("Permission denied")))
          << what;
      EXPECT_EQ(run.err,
                "ravlo: " + std::filesystem::canonical(bbs.dir.path()).string() +
                    ": no turn can be had for the runs in this directory (/dev/shm/ravlo-0: " +
                    c.why + ")\n")
          << what;
    }
  }
}

// Where neither /dev/shm nor the user's runtime directory will do (anyone may write the one and
// it is not sticky, the other is not there) the lock files go to /tmp/ravlo-<uid>, and the
// check takes its turn there as anywhere. In a mount namespace of its own; as root only, since
// the /tmp of an unprivileged namespace belongs to nobody it knows.
TEST(Turns, LastPlaceOfTheLockFilesIsTmp) {
  if (getuid() != 0) GTEST_SKIP() << "needs root";
  FixtureBbs bbs;
  bbs.Log("ALPHA @13 called\r\n");
  const RunResult plain = bbs.Run({"NETWORKID=1"});
  struct stat dir;
  ASSERT_EQ(stat(bbs.dir.path().c_str(), &dir), 0);
  const std::string lockFile =
      "/tmp/ravlo-0/turn-" + std::to_string(dir.st_dev) + "-" + std::to_string(dir.st_ino);
  // The dialler runs while the turn is held.
  bbs.dir.WriteScript("vnet",
                      "[ -f '" + lockFile +
                          "' ] && : > turn.seen\n"
                          "for a in \"$@\"; do printf '[%s]' \"$a\"; done; printf '\\r\\n'\n");
  const std::string script =
      "mount -t tmpfs -o mode=0777 tmpfs /dev/shm || exit 99\n"
      "if [ -d /run/user ]; then mount -t tmpfs -o mode=0755 tmpfs /run/user || exit 99; fi\n"
      "unset XDG_RUNTIME_DIR\n"
      "exec \"$0\" \"$@\"";
  const RunResult run =
      RunProgram(bbs.dir.path(), InPrivateMounts(script, {RavloBinary(), "NETWORKID=1"}));
  if (NoPrivateMounts(run)) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Visible(run.out), Visible(plain.out));
  EXPECT_TRUE(bbs.dir.Exists("turn.seen")) << "no turn in " << lockFile;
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
  const Shimmed paused = Paused({{"RAVLO_TEST_PAUSE_MARKER", markers / "in-fsync"}});
  options.setEnv = paused.env;
  auto run = std::async(std::launch::async, [&] {
    return RunProgram(dir.path(), UnderUmask("000", {"CONFIG"}, paused.binary), options);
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

// A directory above the working directory renamed while a check runs (held at the open of
// the network list): the names still to be found, in another letter case than on disk, are
// found in the directory the run started in, as before.
TEST(MovedDirectory, NamesAreFoundAfterADirectoryAboveMoves) {
  ScratchDir parent;
  ScratchDir markers;
  const std::string bbs = parent / "above/bbs";
  parent.Write("above/bbs/ravlo.cfg", Crlf("DATA\\") + Crlf("DATA\\CALLERS.LOG"));
  parent.Write("above/bbs/data/networks.lst", "1,1,ALPHA\r\n");
  parent.Write("above/bbs/data/net.1", "SERVER=12 A\r\n");
  parent.Write("above/bbs/data/callers.log", "ALPHA @13 called\r\n");
  parent.WriteScript("above/bbs/vnet",
                     "for a in \"$@\"; do printf '[%s]' \"$a\"; done; printf '\\r\\n'\n");
  const RunResult before = RunRavlo(bbs, {"NETWORKID=1"});
  ASSERT_EQ(before.status, 0) << before.err;
  const Shimmed paused = Paused({{"RAVLO_TEST_PAUSE_OPENING", "networks.lst"},
                                 {"RAVLO_TEST_PAUSE_MARKER", markers / "held"}});
  RunOptions options;
  options.setEnv = paused.env;
  auto check = std::async(std::launch::async, [&] {
    return RunProgram(bbs, {paused.binary, "NETWORKID=1"}, options);
  });
  ASSERT_TRUE(WaitUntil([&] { return markers.Exists("held"); }, 10)) << "never held";
  std::filesystem::rename(parent / "above", parent / "moved");
  const RunResult run = check.get();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Visible(run.out), Visible(before.out));
  EXPECT_NE(run.out.find(Dialled("12", "1")), std::string::npos) << Visible(run.out);
}

}  // namespace
}  // namespace ravlo::testing
