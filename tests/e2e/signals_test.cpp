// Signals from outside while a run is under way: SIGTERM, SIGHUP and SIGINT while the editor
// writes its settings or while a check opens its callers log, SIGTERM and SIGHUP while the
// dialler runs (SIGINT is the dialler's alone then), and SIGINT while a piped question waits. The
// run ends the way the signal asks, within seconds, leaving nothing of its own behind and every
// other file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/check_fixture.h"
#include "e2e/editor_expect.h"
#include "support/run_ravlo.h"
#include "support/shimmed_run.h"

namespace ravlo::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The program started in `dir` with its standard input a pipe that the test holds open (so a
// question waits) and its standard output and error in files of a directory of their own.
class StartedRun {
 public:
  StartedRun(const std::string& dir, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env = {},
             const std::string& binary = RavloBinary()) {
    int in[2];
    if (pipe(in) != 0) throw std::runtime_error("pipe");
    const std::string out = outputs_ / "out", err = outputs_ / "err";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      if (chdir(dir.c_str()) != 0) _exit(120);
      unsetenv("COMSPEC");
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(signalNumber, SIG_DFL);
      for (int signalNumber : {SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
                               SIGIO, SIGSYS, SIGPWR, SIGRTMIN})
        signal(signalNumber, SIG_DFL);
      // No core dump of SIGQUIT, SIGXCPU or SIGSYS among the files of the test.
      const struct rlimit noCore = {};
      setrlimit(RLIMIT_CORE, &noCore);
      std::vector<std::string> argv = {binary};
      argv.insert(argv.end(), args.begin(), args.end());
      std::vector<char*> pointers;
      for (std::string& arg : argv) pointers.push_back(arg.data());
      pointers.push_back(nullptr);
      execv(pointers[0], pointers.data());
      _exit(121);
    }
    close(in[0]);
    input_ = in[1];
  }
  ~StartedRun() {
    if (input_ >= 0) close(input_);
    if (!ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::string Output() const { return outputs_.Exists("out") ? outputs_.Read("out") : ""; }
  std::string Errors() const { return outputs_.Exists("err") ? outputs_.Read("err") : ""; }
  void Signal(int signalNumber) const { kill(pid_, signalNumber); }
  // Answers piped to the waiting questions.
  void Answer(const std::string& bytes) const {
    ASSERT_EQ(write(input_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The exit status, or 128 + the signal that ended the run; -2 when it did not end in time.
  int Wait() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended_ = true;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }

 private:
  ScratchDir outputs_;
  pid_t pid_ = -1;
  int input_ = -1;
  bool ended_ = false;
};

struct EndingSignal {
  std::string name;
  int number;
};

void PrintTo(const EndingSignal& s, std::ostream* out) {
  *out << s.name;
}

std::string SignalName(const ::testing::TestParamInfo<EndingSignal>& info) {
  return info.param.name;
}

// Each ends the run by itself where the run is neither at a question nor running a command.
const std::vector<EndingSignal> kEndingSignals = {
    {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}};
// While a command runs these are passed on to it; SIGINT is ignored then, as system(3) does.
const std::vector<EndingSignal> kPassedOnSignals = {{"TERM", SIGTERM}, {"HUP", SIGHUP}};

class WhileTheDiallerRuns : public ::testing::TestWithParam<EndingSignal> {};

// The dialler notes the signal, takes a moment to hang up and ends; the run waits for that,
// removes its listing and ends by the same signal.
TEST_P(WhileTheDiallerRuns, TheSignalIsPassedOnAndWaitedFor) {
  const EndingSignal& s = GetParam();
  FixtureBbs bbs;
  bbs.dir.WriteScript("vnet", "trap 'echo got " + s.name +
                                  " >> dial.log; sleep 0.3; echo hung up >> dial.log; "
                                  "exit 3' " +
                                  s.name +
                                  "\n"
                                  "echo dialling >> dial.log\n"
                                  "while :; do sleep 0.05; done\n");
  // Written before the run; the dialler's own log comes on top.
  const auto before = FilesBesideListing(bbs.dir);
  StartedRun run(bbs.dir.path(), {"NETWORKID=1"});
  ASSERT_TRUE(WaitUntil([&] { return bbs.dir.Exists("dial.log"); }, 5));
  ASSERT_TRUE(bbs.dir.Exists("abcd.efg")) << "the listing of the probes stands while it dials";
  run.Signal(s.number);

  EXPECT_EQ(run.Wait(), 128 + s.number) << run.Errors();
  EXPECT_EQ(bbs.dir.Read("dial.log"), "dialling\ngot " + s.name + "\nhung up\n")
      << "the dialler got the signal and ended before the run";
  EXPECT_EQ(Visible(run.Output()),
            Visible(TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG") +
                    NetworkLines("ALPHA", "1") + Crlf("Server = 12")));
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
  auto after = bbs.dir.Snapshot();
  after.erase("dial.log");
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Signals, WhileTheDiallerRuns, ::testing::ValuesIn(kPassedOnSignals),
                         SignalName);

class WhileTheCheckRuns : public ::testing::TestWithParam<EndingSignal> {};

// The program is held inside the open of the callers log (a preloaded library): between the
// probes, which leave their listing, and the search, outside any question or command.
TEST_P(WhileTheCheckRuns, RemovesTheListingAndEndsByTheSignal) {
  const EndingSignal& s = GetParam();
  FixtureBbs bbs;
  bbs.Log("HUB ALPHA @13 called\r\n");
  ScratchDir markers;
  const auto before = FilesBesideListing(bbs.dir);
  const Shimmed paused = Paused({{"RAVLO_TEST_PAUSE_OPENING", "CALLERS.LOG"},
                                 {"RAVLO_TEST_PAUSE_MARKER", markers / "in-open"}});
  StartedRun run(bbs.dir.path(), {"NETWORKID=1"}, paused.env, paused.binary);
  ASSERT_TRUE(WaitUntil([&] { return markers.Exists("in-open"); }, 5)) << run.Errors();
  ASSERT_TRUE(bbs.dir.Exists("abcd.efg")) << "the listing of the probes stands while it searches";
  run.Signal(s.number);

  EXPECT_EQ(run.Wait(), 128 + s.number) << run.Errors();
  // "Found DATA\CALLERS.LOG" is still held back then: the output goes out before each command.
  EXPECT_EQ(Visible(run.Output()),
            Visible(TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG") +
                    NetworkLines("ALPHA", "1") + Crlf("Server = 12")));
  EXPECT_EQ(bbs.dir.Snapshot(), before) << "the listing is gone, nothing else changed";
}

INSTANTIATE_TEST_SUITE_P(Signals, WhileTheCheckRuns, ::testing::ValuesIn(kEndingSignals),
                         SignalName);
// Every other catchable signal whose default action ends the process does the same, also those
// that dump core (SIGQUIT, SIGXCPU, SIGSYS).
INSTANTIATE_TEST_SUITE_P(OtherSignals, WhileTheCheckRuns,
                         ::testing::ValuesIn(std::vector<EndingSignal>{{"QUIT", SIGQUIT},
                                                                       {"PIPE", SIGPIPE},
                                                                       {"ALRM", SIGALRM},
                                                                       {"USR1", SIGUSR1},
                                                                       {"USR2", SIGUSR2},
                                                                       {"XCPU", SIGXCPU},
                                                                       {"VTALRM", SIGVTALRM},
                                                                       {"PROF", SIGPROF},
                                                                       {"IO", SIGIO},
                                                                       {"SYS", SIGSYS},
                                                                       {"PWR", SIGPWR},
                                                                       {"RTMIN", SIGRTMIN}}),
                         SignalName);

struct PipeCase {
  std::string name;
  std::string shell;  // run before the pipeline
};

// Standard output's reader goes away after the first line (head -c1) while a log of 64 MiB is
// searched: the run ends by SIGPIPE (141) and leaves no listing, whether the signal comes by
// itself or the run raises it after a refused write because the parent ignored it.
TEST(BrokenPipe, EndsBySigpipeAndRemovesTheListing) {
  FixtureBbs bbs;
  {
    std::ofstream log(bbs.dir / "DATA/CALLERS.LOG", std::ios::binary);
    const std::string line = std::string(62, 'x') + "\r\n";
    for (int i = 0; i < 1024 * 1024; ++i) log << line;
    log << "HUB ALPHA @12 called\r\n";
  }
  // The names only: a failure message that printed the log would be 64 MiB long.
  const auto names = [&bbs] {
    std::vector<std::string> found;
    for (const auto& [name, bytes] : bbs.dir.Snapshot()) found.push_back(name);
    return found;
  };
  const std::vector<std::string> before = names();
  for (const PipeCase& c :
       {PipeCase{"default", "trap - PIPE"}, PipeCase{"ignored", "trap '' PIPE"}}) {
    const RunResult run = RunProgram(
        bbs.dir.path(),
        {"bash", "-c", c.shell + "; \"$0\" NETWORKID=1 | head -c1; echo \" ${PIPESTATUS[0]}\"",
         RavloBinary()});
    EXPECT_EQ(Visible(run.out), Visible(TitleBannerBytes().substr(0, 1) + " 141\n")) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(names(), before) << c.name << ": the listing is left";
  }
}

class WhileTheEditorWrites : public ::testing::TestWithParam<EndingSignal> {};

// The program is held inside the fsync of the new settings file (a preloaded library), so the
// signal comes while the temporary file is written and before it takes the old file's place.
TEST_P(WhileTheEditorWrites, RemovesTheTemporaryFileAndKeepsTheOldSettings) {
  const EndingSignal& s = GetParam();
  using namespace editor;
  ScratchDir dir;
  ScratchDir markers;
  const std::string old = "C:\\VBBS\\DATA\\\r\nC:\\VBBS\\DATA\\CALLERS.LST\r\n";
  dir.Write("ravlo.cfg", old);
  const Shimmed paused = Paused({{"RAVLO_TEST_PAUSE_MARKER", markers / "in-fsync"}});
  StartedRun run(dir.path(), {"CONFIG"}, paused.env, paused.binary);
  // Enter at both change questions and at the summary: the file is written.
  run.Answer("\n\n\n");
  ASSERT_TRUE(WaitUntil([&] { return markers.Exists("in-fsync"); }, 5)) << run.Errors();
  std::map<std::string, std::string> writing = dir.Snapshot();
  EXPECT_EQ(writing.size(), 3u) << "the settings, the listing and the temporary file";
  run.Signal(s.number);

  EXPECT_EQ(run.Wait(), 128 + s.number) << run.Errors();
  const std::string data = "C:\\VBBS\\DATA\\";
  const std::string log = "C:\\VBBS\\DATA\\CALLERS.LST";
  // The line end after the last answer was still held back when the signal came.
  std::string shown = FirstScreen() + DataQuestion(data) + LogQuestion(log) + Summary(data, log);
  shown.resize(shown.size() - kEnd.size());
  EXPECT_EQ(Visible(run.Output()), Visible(shown));
  // Nothing but the old settings: no temporary file, no listing.
  EXPECT_EQ(dir.Snapshot(), (std::map<std::string, std::string>{{"ravlo.cfg", old}}));
}

INSTANTIATE_TEST_SUITE_P(Signals, WhileTheEditorWrites, ::testing::ValuesIn(kEndingSignals),
                         SignalName);

// Ctrl-C at the terminal the run was started from reaches it as SIGINT; at a question whose
// answers are piped it is the same break as Ctrl-C typed at a question.
TEST(PipedQuestion, SigintIsTheBreak) {
  using namespace editor;
  ScratchDir dir;
  StartedRun run(dir.path(), {"CONFIG"});
  const std::string question = FirstScreen() + " Path to your DATA directory:? ";
  ASSERT_TRUE(WaitUntil([&] { return run.Output() == question; }, 5)) << Visible(run.Output());
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), 0) << run.Errors();
  EXPECT_EQ(Visible(run.Output()), Visible(question + "*Break*\r\n"));
  EXPECT_EQ(FilesBesideListing(dir), (std::map<std::string, std::string>{}));
}

// A SIGINT that comes after the look for a break and before the wait for input begins (a
// preloaded library raises it there) is the break all the same: it is held back until the wait
// can take it, instead of being noted too late and leaving the wait to go on for ever.
TEST(PipedQuestion, SigintJustBeforeTheWaitIsTheBreak) {
  using namespace editor;
  ScratchDir dir;
  const Shimmed interrupted = WithShim(RAVLO_INTERRUPT_LIBRARY, RAVLO_INTERRUPTED_BINARY, {});
  StartedRun run(dir.path(), {"CONFIG"}, interrupted.env, interrupted.binary);
  const std::string question = FirstScreen() + " Path to your DATA directory:? ";
  EXPECT_EQ(run.Wait(), 0) << run.Errors();
  EXPECT_EQ(Visible(run.Output()), Visible(question + "*Break*\r\n"));
  EXPECT_EQ(FilesBesideListing(dir), (std::map<std::string, std::string>{}));
}

// A SIGINT that comes as the piped input ends (the program writing into the pipe ended by the
// same Ctrl-C) is the break, not the end of the input: the wait finds the input already at its
// end (/dev/null) with the signal raised just before it, and the read then finds nothing.
TEST(PipedQuestion, SigintAsTheInputEndsIsTheBreak) {
  using namespace editor;
  ScratchDir dir;
  const Shimmed interrupted = WithShim(RAVLO_INTERRUPT_LIBRARY, RAVLO_INTERRUPTED_BINARY, {});
  RunOptions options;
  options.setEnv = interrupted.env;
  const RunResult run = RunProgram(
      dir.path(), {"sh", "-c", "exec \"$0\" \"$@\" </dev/null", interrupted.binary, "CONFIG"},
      options);
  const std::string question = FirstScreen() + " Path to your DATA directory:? ";
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Visible(run.out), Visible(question + "*Break*\r\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(FilesBesideListing(dir), (std::map<std::string, std::string>{}));
}

// Once the closing step has deleted the listing, the name is no longer the run's: a listing
// another run makes there meanwhile survives a SIGTERM that ends this one.
TEST(AfterTheClosingDelete, AForeignListingSurvivesSigterm) {
  ScratchDir dir;
  ScratchDir markers;
  dir.Write("ravlo.cfg", "DATA\\\r\nDATA\\CALLERS.LOG\r\n");
  const Shimmed paused = Paused({{"RAVLO_TEST_PAUSE_UNLINKED", "abcd.efg"},
                                 {"RAVLO_TEST_PAUSE_MARKER", markers / "deleted"}});
  StartedRun run(dir.path(), {"CONFIG"}, paused.env, paused.binary);
  run.Answer("\n\nN\n");  // keep both values, write nothing
  ASSERT_TRUE(WaitUntil([&] { return markers.Exists("deleted"); }, 5)) << run.Errors();
  ASSERT_FALSE(dir.Exists("abcd.efg")) << "the pause came before the closing delete";
  dir.Write("abcd.efg", "another run's listing\r\n");
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 128 + SIGTERM) << run.Errors();
  ASSERT_TRUE(dir.Exists("abcd.efg"));
  EXPECT_EQ(dir.Read("abcd.efg"), "another run's listing\r\n");
}

}  // namespace
}  // namespace ravlo::testing
