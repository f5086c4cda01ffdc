// Runs that meet in one working directory: checks take turns and each gives the answer it gives
// alone; HELP, BBS and the editor never wait for a dial, and a check never waits for a sysop.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "e2e/check_fixture.h"
#include "e2e/turns.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Prints its arguments as the fixture's dialler does; while the file "hold" exists it does not
// end, so that a test decides how long a dial lasts. "dialling" stands while it runs and holds
// the process id of the check that runs it, and every start and end is appended to dials.log.
constexpr const char* kDialler =
    "echo \"start $*\" >> dials.log\n"
    "echo $PPID > dialling\n"
    "while [ -e hold ]; do sleep 0.02; done\n"
    "rm -f dialling\n"
    "echo \"end $*\" >> dials.log\n"
    "for a in \"$@\"; do printf '[%s]' \"$a\"; done; printf '\\r\\n'\n";

// Network 1 (ALPHA, server 12), whose hub has called, and network 2 (BETA, server 40), which
// is dialled.
struct TwoNetworks : FixtureBbs {
  TwoNetworks() {
    List("1,1,ALPHA\r\n2,1,BETA\r\n");
    Net("2", "SERVER=40\r\n");
    Log("ALPHA hub @12 called\r\n");
    dir.WriteScript("vnet", kDialler);
  }
  std::future<RunResult> Start(const std::vector<std::string>& args,
                               const RunOptions& options = {}) const {
    return std::async(std::launch::async, [this, args, options] { return Run(args, options); });
  }
  // A program run in the directory in the background, such as a shell around the program.
  std::future<RunResult> StartProgram(const std::vector<std::string>& argv,
                                      const RunOptions& options = {}) const {
    return std::async(std::launch::async,
                      [this, argv, options] { return RunProgram(dir.path(), argv, options); });
  }
  void Hold() const { dir.Write("hold", ""); }
  void Release() const { std::filesystem::remove(dir / "hold"); }
  // A failed assertion must not leave a dial held until the runs' time limit.
  ~TwoNetworks() { Release(); }
};

bool Finished(const std::future<RunResult>& run) {
  return run.wait_for(0s) == std::future_status::ready;
}

// Whether any run holds the directory at this moment.
bool DirectoryIsLocked(const std::string& dir) {
  return TurnIsHeld(dir, geteuid());
}

// Ended (a zombie that its parent has not yet collected counts).
bool Dead(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(") ");
  return close != std::string::npos && line.compare(close + 2, 1, "Z") == 0;
}

void ExpectSameRun(const RunResult& run, const RunResult& alone, const std::string& what) {
  EXPECT_EQ(Visible(run.out), Visible(alone.out)) << what;
  EXPECT_EQ(run.status, alone.status) << what;
  EXPECT_EQ(run.err, alone.err) << what;
}

// Rounds of four checks started together: two of network 1, which has called, one of network 2
// and one of network 1 with FORCE, which both dial. Without turns, one run's listing is read or
// deleted by another and two diallers run at once.
TEST(ConcurrentRuns, ChecksInOneDirectoryTakeTurns) {
  TwoNetworks bbs;
  const std::vector<std::vector<std::string>> runs = {
      {"NETWORKID=1"}, {"NETWORKID=2"}, {"NETWORKID=1"}, {"NETWORKID=1", "FORCE"}};
  std::vector<RunResult> alone;
  for (const auto& args : runs) alone.push_back(bbs.Run(args));
  ASSERT_NE(alone[0].out.find("Already Connected"), std::string::npos) << alone[0].out;
  ASSERT_NE(alone[1].out.find("[/DIAL40][NETWORKID=2]"), std::string::npos) << alone[1].out;
  std::filesystem::remove(bbs.dir / "dials.log");
  const auto before = bbs.dir.Snapshot();

  // A sanitized program starts slowly; it is there for memory faults, the plain build for races.
  constexpr int kRounds = RAVLO_SANITIZED ? 50 : 300;
  int wrong = 0;
  for (int round = 0; round < kRounds && wrong < 5; ++round) {
    std::vector<std::future<RunResult>> started;
    for (const auto& args : runs) started.push_back(bbs.Start(args));
    for (size_t i = 0; i < runs.size(); ++i) {
      const RunResult run = started[i].get();
      if (run.out != alone[i].out || run.status != alone[i].status || run.err != alone[i].err) {
        ++wrong;
        ExpectSameRun(run, alone[i], "round " + std::to_string(round) + ", run " + runs[i][0]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);

  // Every dial ended before the next began.
  const std::vector<std::string> dials = SplitLines(bbs.dir.Read("dials.log"));
  EXPECT_EQ(dials.size(), 4u * kRounds);
  for (size_t i = 0; i + 1 < dials.size(); i += 2) {
    ASSERT_EQ(dials[i].substr(0, 6), "start ") << "line " << i;
    ASSERT_EQ(dials[i + 1], "end " + dials[i].substr(6)) << "dials overlap at line " << i;
  }
  // Nothing is left behind: no listing, no lock file.
  auto after = bbs.dir.Snapshot();
  after.erase("dials.log");
  EXPECT_EQ(after, before);
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
}

TEST(ConcurrentRuns, HelpAndBbsDoNotWaitForADial) {
  TwoNetworks bbs;
  const RunResult help = bbs.Run({"HELP"});
  const RunResult home = bbs.Run({"BBS"});
  const RunResult dial = bbs.Run({"NETWORKID=2"});

  bbs.Hold();
  auto check = bbs.Start({"NETWORKID=2"});
  ASSERT_TRUE(WaitUntil([&] { return bbs.dir.Exists("dialling"); }));
  // The dial cannot end while "hold" stands, so a run that ends now has not waited for it.
  ExpectSameRun(bbs.Run({"HELP"}), help, "HELP");
  ExpectSameRun(bbs.Run({"BBS"}), home, "BBS");
  EXPECT_FALSE(Finished(check));
  // They left the check's listing to the check.
  EXPECT_TRUE(bbs.dir.Exists("abcd.efg"));

  bbs.Release();
  ExpectSameRun(check.get(), dial, "the check");
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
}

// The editor's first probe waits for a check that is dialling, says so at once, and then works
// as it does alone.
TEST(ConcurrentRuns, EditorWaitsForADialBeforeItsFirstQuestion) {
  TwoNetworks bbs;
  RunOptions answers;
  answers.stdinBytes = "\n\nN\n";  // keep both values, write nothing
  const RunResult editorAlone = bbs.Run({"CONFIG"}, answers);
  const RunResult dial = bbs.Run({"NETWORKID=2"});
  ASSERT_EQ(editorAlone.status, 0) << editorAlone.out;

  bbs.Hold();
  auto check = bbs.Start({"NETWORKID=2"});
  ASSERT_TRUE(WaitUntil([&] { return bbs.dir.Exists("dialling"); }));
  ASSERT_TRUE(WaitUntil([&] { return !bbs.dir.Read("dialling").empty(); }));
  const std::string checkPid = SplitLines(bbs.dir.Read("dialling")).front();
  Clock::time_point editorEnded;
  auto editor = std::async(std::launch::async, [&] {
    RunResult run = bbs.Run({"CONFIG"}, answers);
    editorEnded = Clock::now();
    return run;
  });
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(Finished(editor)) << "the editor did not wait for the dial";
  bbs.Release();
  const RunResult checked = check.get();
  const Clock::time_point checkEnded = Clock::now();
  const RunResult edited = editor.get();

  ExpectSameRun(checked, dial, "the check");
  EXPECT_EQ(Visible(edited.out), Visible(editorAlone.out));
  EXPECT_EQ(edited.status, 0);
  // It names the check it waits for.
  EXPECT_EQ(edited.err, "ravlo: " + std::filesystem::canonical(bbs.dir.path()).string() +
                            ": waiting for another run in this directory to finish (process " +
                            checkPid + " of user " + UserName(geteuid()) + ")\n");
  EXPECT_GE(editorEnded + 50ms, checkEnded);
}

// An editor waiting for an answer holds nothing: a check started meanwhile runs at once, and
// when the editor ends during that check's dial it leaves the check's listing alone.
TEST(ConcurrentRuns, CheckDoesNotWaitForTheEditorsQuestions) {
  TwoNetworks bbs;
  RunOptions answers;
  answers.stdinBytes = "\n\nN\n";
  const RunResult editorAlone = bbs.Run({"CONFIG"}, answers);
  const RunResult dial = bbs.Run({"NETWORKID=2"});
  ASSERT_FALSE(bbs.dir.Exists("abcd.efg"));

  // The answers come only when "hold-answers" is gone.
  bbs.dir.Write("hold-answers", "");
  auto editor = bbs.StartProgram({"sh", "-c",
                                  "{ while [ -e hold-answers ]; do sleep 0.02; done; "
                                  "printf '\\n\\nN\\n'; } | \"$0\" CONFIG",
                                  RavloBinary()});
  // Its probe has written the listing and given the directory back.
  ASSERT_TRUE(
      WaitUntil([&] { return bbs.dir.Exists("abcd.efg") && !DirectoryIsLocked(bbs.dir.path()); }));
  bbs.Hold();
  auto check = bbs.Start({"NETWORKID=2"});
  ASSERT_TRUE(WaitUntil([&] { return bbs.dir.Exists("dialling"); }))
      << "the check waited for the editor";
  EXPECT_FALSE(Finished(editor));

  std::filesystem::remove(bbs.dir / "hold-answers");
  ExpectSameRun(editor.get(), editorAlone, "the editor");
  EXPECT_TRUE(bbs.dir.Exists("abcd.efg")) << "the editor deleted the check's listing";
  bbs.Release();
  ExpectSameRun(check.get(), dial, "the check");
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
}

// A hang-up that ends the editor at a question removes nothing of a check that runs meanwhile:
// the listing stopped being the editor's when it gave the directory back.
TEST(ConcurrentRuns, EditorEndedAtAQuestionLeavesTheChecksListing) {
  TwoNetworks bbs;
  const RunResult dial = bbs.Run({"NETWORKID=2"});
  bbs.dir.Write("hold-answers", "");
  auto editor = bbs.StartProgram({"sh", "-c",
                                  "{ while [ -e hold-answers ]; do sleep 0.02; done; } | "
                                  "sh -c 'echo $$ > editor.pid; exec \"$1\" CONFIG' sh \"$0\"",
                                  RavloBinary()});
  ASSERT_TRUE(WaitUntil([&] {
    return bbs.dir.Exists("editor.pid") && bbs.dir.Exists("abcd.efg") &&
           !DirectoryIsLocked(bbs.dir.path());
  }));
  bbs.Hold();
  auto check = bbs.Start({"NETWORKID=2"});
  ASSERT_TRUE(WaitUntil([&] { return bbs.dir.Exists("dialling"); }));

  const pid_t pid = std::stoi(bbs.dir.Read("editor.pid"));
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  ASSERT_TRUE(WaitUntil([&] { return Dead(pid); }));
  EXPECT_TRUE(bbs.dir.Exists("abcd.efg")) << "the editor's signal removed the check's listing";
  std::filesystem::remove(bbs.dir / "hold-answers");
  bbs.Release();
  ExpectSameRun(check.get(), dial, "the check");
  editor.get();
}

// The turn belongs to one working directory: a check elsewhere runs while this one dials.
TEST(ConcurrentRuns, ChecksInOtherDirectoriesDoNotWait) {
  TwoNetworks here, elsewhere;
  const RunResult connected = elsewhere.Run({"NETWORKID=1"});
  here.Hold();
  auto check = here.Start({"NETWORKID=2"});
  ASSERT_TRUE(WaitUntil([&] { return here.dir.Exists("dialling"); }));
  ExpectSameRun(elsewhere.Run({"NETWORKID=1"}), connected, "the check elsewhere");
  EXPECT_FALSE(Finished(check));
  here.Release();
  EXPECT_EQ(check.get().status, 0);
}

// A check killed while it dials leaves no lock behind, and its dialler holds none either.
TEST(ConcurrentRuns, KilledCheckDoesNotDelayTheNext) {
  TwoNetworks bbs;
  const RunResult connected = bbs.Run({"NETWORKID=1"});

  bbs.Hold();
  auto killed =
      bbs.StartProgram({"sh", "-c", "echo $$ > ravlo.pid; exec \"$0\" NETWORKID=2", RavloBinary()});
  ASSERT_TRUE(WaitUntil([&] { return bbs.dir.Exists("dialling"); }));
  const pid_t pid = std::stoi(bbs.dir.Read("ravlo.pid"));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(WaitUntil([&] { return Dead(pid); }));

  // The orphaned dial goes on, yet the next check runs at once.
  ExpectSameRun(bbs.Run({"NETWORKID=1"}), connected, "the next check");
  EXPECT_TRUE(bbs.dir.Exists("dialling"));
  bbs.Release();
  EXPECT_EQ(killed.get().status, 128 + SIGKILL);
}

}  // namespace
}  // namespace ravlo::testing
