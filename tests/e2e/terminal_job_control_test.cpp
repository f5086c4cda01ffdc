// The typed line survives what a terminal does to a job: stopped with Ctrl-Z and brought back
// with fg (raw mode back, the line drawn again, Ctrl-C still the break), and a resize while a
// long answer is typed (the line drawn again at the new width).
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_ravlo.h"
#include "support/tmux_session.h"

namespace ravlo::testing {
namespace {

constexpr const char* kDataQuestion = " Path to your DATA directory:? ";

// The settings of a terminal as stty names them ("icanon", "-echo", ...).
std::set<std::string> TerminalSettings(const std::string& tty) {
  const RunResult stty = RunProgram("/", {"stty", "-a", "-F", tty});
  EXPECT_EQ(stty.status, 0) << stty.err;
  std::set<std::string> words;
  std::istringstream in(stty.out);
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

// The state letter of a process ("T" when stopped), empty when it is gone.
std::string ProcessState(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(") ");
  return close == std::string::npos ? std::string() : line.substr(close + 2, 1);
}

class JobControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
  ScratchDir dir_;
};

// An interactive shell with job control runs the program, as a sysop's shell does.
TEST_F(JobControlTest, CtrlZAndFgKeepTheLineAndTheBreak) {
  TmuxSession tmux(dir_.path(), {"bash", "--norc", "--noprofile", "-i"}, {{"PS1", "$ "}});
  ASSERT_TRUE(tmux.WaitFor("$ ")) << tmux.Screen();
  tmux.SendText(RavloBinary() + " CONFIG");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor(kDataQuestion)) << tmux.Screen();
  tmux.SendText("abc");
  ASSERT_TRUE(tmux.WaitFor(std::string(kDataQuestion) + "abc")) << tmux.Screen();

  tmux.SendKeys({"C-z"});
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  tmux.SendText("fg");
  tmux.SendKeys({"Enter"});
  // The line is drawn again below what the shell wrote, and typing goes on in raw mode: each
  // key shows once, where the cursor stands.
  const std::string redrawn = "fg\n" + RavloBinary() + " CONFIG\n" + kDataQuestion + "abc";
  ASSERT_TRUE(tmux.WaitFor(redrawn)) << tmux.Screen();
  tmux.SendText("def");
  ASSERT_TRUE(tmux.WaitFor(std::string(kDataQuestion) + "abcdef\n")) << tmux.Screen();

  // Ctrl-C is still read as a key: the break, the key wait, then the shell again.
  tmux.SendKeys({"C-c"});
  ASSERT_TRUE(tmux.WaitFor("abcdef*Break*")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Hit any key to return to system")) << tmux.Screen();
  bool ended = false;
  for (int i = 0; i < 20 && !ended; ++i) {
    tmux.SendText("x");
    ended = tmux.WaitFor("system\n$ ", 0.5);
  }
  ASSERT_TRUE(ended) << tmux.Screen();
  tmux.SendKeys({"C-u"});
  tmux.SendText("echo \"status $?\"");
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(tmux.WaitFor("\nstatus 0\n")) << tmux.Screen();
  EXPECT_FALSE(dir_.Exists("ravlo.cfg"));
}

// Narrowing the terminal from 80 to 40 columns while 80 characters are typed: the prompt and
// the line are drawn again at 40 columns, and typing and editing go on in the right places.
TEST_F(JobControlTest, ResizeRedrawsTheLineAtTheNewWidth) {
  TmuxSession tmux(dir_.path(), {RavloBinary(), "CONFIG"});
  ASSERT_TRUE(tmux.WaitFor(kDataQuestion)) << tmux.Screen();
  const std::string typed = std::string(70, 'x') + "ABCDEFGHIJ";
  tmux.SendText(typed);
  ASSERT_TRUE(tmux.WaitFor("ABCDEFGHIJ")) << tmux.Screen();

  tmux.Resize(40, 25);
  // 31 cells of prompt, then 9 characters on its row, 40 on the next and the last 31.
  const std::string wrapped = std::string("\n") + kDataQuestion + typed.substr(0, 9) + "\n" +
                              typed.substr(9, 40) + "\n" + typed.substr(49) + "\n";
  ASSERT_TRUE(tmux.WaitFor(wrapped)) << tmux.Screen();
  tmux.SendText("KL");
  ASSERT_TRUE(tmux.WaitFor(typed.substr(49) + "KL\n")) << tmux.Screen();
  // Home and a character at the start (typing overtypes): the cursor moves by the new width.
  tmux.SendKeys({"Home"});
  tmux.SendText("#");
  const std::string value = "#" + typed.substr(1) + "KL";
  const std::string edited = std::string("\n") + kDataQuestion + value.substr(0, 9) + "\n";
  ASSERT_TRUE(tmux.WaitFor(edited)) << tmux.Screen();
  tmux.SendKeys({"Enter"});
  // The value is the line as typed, as the confirmation shows it.
  ASSERT_TRUE(tmux.WaitFor("is what you want? (y/N)? ")) << tmux.Screen();
  // Rows joined, the padding of the pane left out.
  std::string screen = tmux.Screen();
  std::string joined;
  for (char c : screen) {
    if (c != '\n' && c != ' ') joined += c;
  }
  EXPECT_NE(joined.find(value + "iswhatyouwant?(y/N)?"), std::string::npos) << screen;
}

// Stopped at a question from outside (kill -TSTP), under a shell that does not put the terminal
// back itself: the program gives the terminal its own settings back before it stops, so the
// sysop types at an echoing, line-editing terminal again.
TEST_F(JobControlTest, StoppedAtAQuestionTheTerminalIsCanonicalWithEcho) {
  TmuxSession tmux(dir_.path(), {"dash", "-i"}, {{"PS1", "$ "}, {"ENV", ""}});
  ASSERT_TRUE(tmux.WaitFor("$ ")) << tmux.Screen();
  tmux.SendText("sh -c 'echo $$ > ravlo.pid; exec \"$0\" CONFIG' " + RavloBinary());
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor(kDataQuestion)) << tmux.Screen();
  const std::string pid = SplitLines(dir_.Read("ravlo.pid")).at(0);
  const std::string tty = tmux.Format("#{pane_tty}");
  const std::set<std::string> asked = TerminalSettings(tty);
  EXPECT_TRUE(asked.count("-icanon") == 1 && asked.count("-echo") == 1)
      << "not raw at the question";

  ASSERT_EQ(kill(std::stoi(pid), SIGTSTP), 0);
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == "T"; })) << tmux.Screen();
  const std::set<std::string> stopped = TerminalSettings(tty);
  EXPECT_EQ(stopped.count("icanon"), 1u);
  EXPECT_EQ(stopped.count("echo"), 1u);
  kill(std::stoi(pid), SIGKILL);
}

}  // namespace
}  // namespace ravlo::testing
