// The program on a real terminal: tmux at 80 x 25, keys sent as a user types them, the screen
// read back with its colours.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/terminal_answer.h"
#include "support/run_ravlo.h"
#include "support/tmux_session.h"

namespace ravlo::testing {
namespace {

constexpr const char* kDataQuestion = " Path to your DATA directory:? ";
constexpr const char* kSettings = "C:\\VBBS\\DATA\\\r\nC:\\VBBS\\DATA\\CALLERS.LST\r\n";

void Pause(int ms) {
  timespec span{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&span, nullptr);
}

// The process below `root` (by parent links in /proc) that runs `program`; 0 when none.
pid_t FindProgram(pid_t root, const std::string& program) {
  std::ifstream children("/proc/" + std::to_string(root) + "/task/" + std::to_string(root) +
                         "/children");
  pid_t child = 0;
  while (children >> child) {
    std::ifstream cmdline("/proc/" + std::to_string(child) + "/cmdline");
    std::string first;
    std::getline(cmdline, first, '\0');
    if (first == program) return child;
    if (pid_t below = FindProgram(child, program)) return below;
  }
  return 0;
}

class EditorTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }

  std::unique_ptr<TmuxSession> Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {RavloBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<TmuxSession>(dir_.path(), argv);
  }

  // Presses a key now and then until the program has ended: the key wait throws away what was
  // typed before its pause, so one early key could be lost.
  static bool PressKeysUntilExit(TmuxSession& tmux) {
    for (int i = 0; i < 40; ++i) {
      tmux.SendText("x");
      if (tmux.WaitForExit(0.5)) return true;
    }
    return false;
  }

  ScratchDir dir_;
};

TEST_F(EditorTerminalTest, EditorScreenShowsTheDefaultLetterInBrown) {
  dir_.Write("ravlo.cfg", "C:\\VBBS\\DATA\r\nC:\\VBBS\\DATA\\CALLERS.LST\r\n");
  auto tmux = Start({"CONFIG"});
  ASSERT_TRUE(tmux->WaitFor("Change This? (y/N)? ")) << tmux->Screen();
  std::string screen = tmux->Screen(true);
  // The editor banner in light blue (SGR 94) with its title in bright white (97), box
  // characters as UTF-8.
  EXPECT_NE(screen.find("\u2550\u2550\u2561\x1b[97mRavlo/2 2.0\x1b[94m\u255e\u2550\u2550"),
            std::string::npos)
      << Visible(screen);
  EXPECT_NE(screen.find("is: C:\\VBBS\\DATA\\"), std::string::npos) << Visible(screen);
  // "N" in brown (SGR 33) between light-blue pieces.
  EXPECT_NE(screen.find("Change This? (y/\x1b[33mN\x1b[94m)? "), std::string::npos)
      << Visible(screen);
}

TEST_F(EditorTerminalTest, EditingKeysShapeTheValueWritten) {
  auto tmux = Start({"CONFIG"});
  ASSERT_TRUE(tmux->WaitFor(kDataQuestion)) << tmux->Screen();
  // Something typed and then wiped out with Esc.
  tmux->SendText("wrong");
  ASSERT_TRUE(tmux->WaitFor(":? wrong"));
  tmux->SendKeys({"Escape"});
  Pause(300);  // longer than the wait that tells a lone Esc from a sequence
  tmux->SendText("c:\\vbbs\\dta");
  tmux->SendKeys({"Left", "Left", "IC"});
  tmux->SendText("a");  // inserted before the "t"
  tmux->SendKeys({"Home", "DC", "IC"});
  tmux->SendText("e");  // the deleted "c" replaced by an inserted "e"
  tmux->SendKeys({"End"});
  tmux->SendText("\\Zq");
  tmux->SendKeys({"BSpace", "BSpace", "Left", "Left"});
  tmux->SendText("\xc3\xa9");  // overtypes the "a": typed UTF-8, kept as code page 437
  tmux->SendKeys({"End"});
  ASSERT_TRUE(tmux->WaitFor(":? e:\\vbbs\\dat\xc3\xa9\\")) << tmux->Screen();
  EXPECT_FALSE(tmux->Bell());
  Answer(*tmux, "", "is what you want? (y/N)? ");
  Answer(*tmux, "y", "Filename you want to use: ? ");
  Answer(*tmux, "callers.lst", "is what you want? (y/N)? ");
  Answer(*tmux, "y", "Is what you want? (Y/n)? ");
  Answer(*tmux, "", "Done!");
  ASSERT_TRUE(tmux->WaitForExit());
  EXPECT_EQ(tmux->ExitStatus(), 0);
  EXPECT_EQ(dir_.Read("ravlo.cfg"), "E:\\VBBS\\DAT\x82\\\r\nCALLERS.LST\r\n");
}

TEST_F(EditorTerminalTest, TheLineHoldsAtMost255Characters) {
  auto tmux = Start({"CONFIG"});
  ASSERT_TRUE(tmux->WaitFor(kDataQuestion)) << tmux->Screen();
  tmux->SendText(std::string(255, 'a'));
  // The prompt and 255 characters fill three rows and 46 cells of a fourth.
  ASSERT_TRUE(tmux->WaitFor("\n" + std::string(46, 'a') + "\n")) << tmux->Screen();
  Pause(200);
  EXPECT_FALSE(tmux->Bell());
  tmux->SendText("b");
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("is what you want? (y/N)? ")) << tmux->Screen();
  EXPECT_TRUE(tmux->Bell());
  Answer(*tmux, "y", "Filename you want to use: ? ");
  Answer(*tmux, "x", "is what you want? (y/N)? ");
  Answer(*tmux, "y", "Is what you want? (Y/n)? ");
  Answer(*tmux, "", "Done!");
  ASSERT_TRUE(tmux->WaitForExit());
  EXPECT_EQ(dir_.Read("ravlo.cfg"), std::string(255, 'A') + "\r\nX\r\n");
}

TEST_F(EditorTerminalTest, UnstorableCharacterIsRefusedWithABeep) {
  auto tmux = Start({"CONFIG"});
  ASSERT_TRUE(tmux->WaitFor(kDataQuestion)) << tmux->Screen();
  tmux->SendText(
      "a\xe2\x82\xac"
      "b");  // the euro sign is not in code page 437
  ASSERT_TRUE(tmux->WaitFor(":? ab")) << tmux->Screen();
  EXPECT_TRUE(tmux->Bell());
}

TEST_F(EditorTerminalTest, CtrlCAtAQuestionBreaksTheRun) {
  dir_.Write("ravlo.cfg", kSettings);
  auto tmux = Start({"CONFIG"});
  ASSERT_TRUE(tmux->WaitFor("Change This? (y/N)? ")) << tmux->Screen();
  tmux->SendText("y");
  tmux->SendKeys({"C-c"});
  ASSERT_TRUE(tmux->WaitFor("*Break*")) << tmux->Screen();
  ASSERT_TRUE(tmux->WaitFor("Hit any key to return to system")) << tmux->Screen();
  EXPECT_FALSE(tmux->WaitForExit(0.3));  // it waits for the key
  ASSERT_TRUE(PressKeysUntilExit(*tmux)) << tmux->Screen();
  EXPECT_EQ(tmux->ExitStatus(), 0);
  EXPECT_EQ(dir_.Read("ravlo.cfg"), kSettings);
}

TEST_F(EditorTerminalTest, FailureShowsTheReportAndWaitsForAKey) {
  auto tmux = Start({"NETWORKID=1"});  // no settings file
  ASSERT_TRUE(tmux->WaitFor("Hit any key to return to system")) << tmux->Screen();
  std::string screen = MaskAddresses(tmux->Screen());
  EXPECT_NE(screen.find("\nFile not found in module TOLMAN   at address ####:####\n\n"
                        "Hit any key to return to system"),
            std::string::npos)
      << screen;
  EXPECT_FALSE(tmux->WaitForExit(0.3));
  ASSERT_TRUE(PressKeysUntilExit(*tmux)) << tmux->Screen();
  EXPECT_EQ(tmux->ExitStatus(), 255);
}

TEST_F(EditorTerminalTest, HelpBoxIsDrawnWithBoxCharacters) {
  auto tmux = Start({"HELP"});
  ASSERT_TRUE(tmux->WaitForExit()) << tmux->Screen();
  std::string screen = tmux->Screen();
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string h = "\u2500", d = "\u2550", v = "\u2502";
  std::string top = "\u250c" + times(h, 11) + times(d, 11) + "\u2561Ravlo/2 2.0\u255e" +
                    times(d, 11) + times(h, 11) + "\u2510";
  std::string entry = v + "  Config" + std::string(18, ' ') + "-   Configure the RAVLO.CFG    " + v;
  std::string bottom = "\u2514" + times(h, 57) + "\u2518";
  // Whole rows of the screen, each character in one cell.
  std::string rows = "\n" + screen;
  for (const std::string& row : {top, entry, bottom}) {
    EXPECT_NE(rows.find("\n" + row + "\n"), std::string::npos) << row << "\n" << screen;
  }
  EXPECT_EQ(tmux->ExitStatus(), 0);
}

TEST_F(EditorTerminalTest, SignalAtAPromptPutsTheTerminalBack) {
  // What the shell shows after the program tells how the program left the terminal.
  TmuxSession tmux(dir_.path(),
                   {"sh", "-c", "\"$0\" CONFIG; stty -a; printf after", RavloBinary()});
  ASSERT_TRUE(tmux.WaitFor(kDataQuestion)) << tmux.Screen();
  tmux.SendText("abc");
  ASSERT_TRUE(tmux.WaitFor(":? abc")) << tmux.Screen();
  pid_t program = FindProgram(std::stoi(tmux.Format("#{pane_pid}")), RavloBinary());
  ASSERT_NE(program, 0);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitFor("after")) << tmux.Screen();
  std::string screen = tmux.Screen();
  // Line editing, echo, signals from the keyboard and output translation are back on.
  for (const char* setting : {" icanon ", " echo ", "\nisig ", " icrnl ", "\nopost "}) {
    EXPECT_NE(screen.find(setting), std::string::npos) << setting << "\n" << screen;
  }
  // And the colours are the terminal's own again.
  std::string colours = tmux.Screen(true);
  std::size_t after = colours.rfind("after");
  std::size_t blue = colours.rfind("\x1b[94m", after);
  std::size_t reset = colours.rfind("\x1b[39m", after);
  ASSERT_NE(reset, std::string::npos) << Visible(colours);
  EXPECT_TRUE(blue == std::string::npos || blue < reset) << Visible(colours);
}

}  // namespace
}  // namespace ravlo::testing
