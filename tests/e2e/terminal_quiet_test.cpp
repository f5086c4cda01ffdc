// Terminals that want less than colours: NO_COLOR (no colour sequences, the rest as always) and
// a TERM of "dumb" or none (no escape sequence at all, the typed line drawn with backspaces and
// spaces). Every byte the program writes to the terminal is recorded, and tmux shows the screen.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/terminal_answer.h"
#include "support/run_ravlo.h"
#include "support/tmux_session.h"

namespace ravlo::testing {
namespace {

constexpr const char* kDataQuestion = " Path to your DATA directory:? ";

struct Surroundings {
  const char* name;
  std::map<std::string, std::string> env;
  std::vector<std::string> unsetEnv;
  bool colours;  // SGR sequences are written
  bool escapes;  // any escape sequence is written
};

// tmux's own TERM is a terminal with colours; the others are set or removed over it.
const std::vector<Surroundings> kSurroundings = {
    {"tmux's TERM", {}, {"NO_COLOR"}, true, true},
    {"NO_COLOR empty", {{"NO_COLOR", ""}}, {}, true, true},
    {"NO_COLOR=1", {{"NO_COLOR", "1"}}, {}, false, true},
    {"NO_COLOR=0", {{"NO_COLOR", "0"}}, {}, false, true},
    {"TERM=dumb", {{"TERM", "dumb"}}, {"NO_COLOR"}, false, false},
    {"TERM empty", {{"TERM", ""}}, {"NO_COLOR"}, false, false},
    {"TERM unset", {}, {"TERM", "NO_COLOR"}, false, false},
    {"TERM=dumb NO_COLOR=1", {{"TERM", "dumb"}, {"NO_COLOR", "1"}}, {}, false, false},
};

// Whether the bytes hold an SGR sequence (ESC [ digits and semicolons m).
bool HoldsSgr(const std::string& bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && bytes[end] == 'm') return true;
  }
  return false;
}

// What the screen shows from the last `text` on to the end of its row, without the spaces at the
// end; empty when `text` is not shown.
std::string RowFrom(const std::string& screen, const std::string& text) {
  std::size_t at = screen.rfind(text);
  if (at == std::string::npos) return "";
  std::string row = screen.substr(at, screen.find('\n', at) - at);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The column (0-based) just after `text` in its row (one cell a byte: ASCII only).
std::size_t ColumnAfter(const std::string& screen, const std::string& text) {
  std::size_t at = screen.rfind(text);
  std::size_t start = screen.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  return at - start + text.size();
}

// Waits until the screen shows `text` followed by `rest` and nothing more on its row.
bool WaitForRow(TmuxSession& tmux, const std::string& text, const std::string& rest) {
  std::string wanted = text + rest;
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  return WaitUntil([&] { return RowFrom(tmux.Screen(), text) == wanted; }, 10);
}

std::string UpperCaseAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

class QuietTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }

  std::unique_ptr<TmuxSession> Start(const Surroundings& where,
                                     const std::vector<std::string>& args) {
    std::vector<std::string> argv = {RavloBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<TmuxSession>(TmuxStart{where.env, where.unsetEnv, true}, dir_.path(),
                                         argv);
  }

  ScratchDir dir_;
};

// The help box: a cleared screen, the banner and the box in colours, as the surroundings allow.
TEST_F(QuietTerminalTest, HelpBoxWritesOnlyWhatTheTerminalWants) {
  for (const Surroundings& where : kSurroundings) {
    auto tmux = Start(where, {"HELP"});
    ASSERT_TRUE(tmux->WaitForExit()) << where.name << "\n" << tmux->Screen();
    EXPECT_EQ(tmux->ExitStatus(), 0) << where.name;
    const std::string bytes = tmux->Recorded();
    EXPECT_NE(bytes.find("Ravlo/2 2.0"), std::string::npos) << where.name << Visible(bytes);
    EXPECT_NE(bytes.find("-   Configure the RAVLO.CFG"), std::string::npos) << where.name;
    EXPECT_EQ(HoldsSgr(bytes), where.colours) << where.name << "\n" << Visible(bytes);
    EXPECT_EQ(bytes.find('\x1b') != std::string::npos, where.escapes) << where.name << "\n"
                                                                      << Visible(bytes);
    // The screen is cleared wherever escape sequences may be written, colours or not.
    EXPECT_EQ(bytes.find("\x1b[2J") != std::string::npos, where.escapes) << where.name;
    // What tmux shows: colours only where they were written, the box in its shapes all the same.
    const std::string screen = tmux->Screen(true);
    EXPECT_EQ(HoldsSgr(screen), where.colours) << where.name << "\n" << Visible(screen);
    EXPECT_NE(screen.find("\u2502  Config" + std::string(18, ' ') + "-   Configure the RAVLO.CFG"),
              std::string::npos)
        << where.name << "\n"
        << screen;
  }
}

// At a dumb terminal the editing keys still shape the line: drawn with backspaces and spaces.
TEST_F(QuietTerminalTest, DumbTerminalEditsTheLineWithoutEscapes) {
  for (const Surroundings& where : kSurroundings) {
    if (where.escapes) continue;
    ScratchDir dir;
    auto tmux =
        std::make_unique<TmuxSession>(TmuxStart{where.env, where.unsetEnv, true}, dir.path(),
                                      std::vector<std::string>{RavloBinary(), "CONFIG"});
    ASSERT_TRUE(tmux->WaitFor(kDataQuestion)) << where.name << "\n" << tmux->Screen();
    tmux->SendText("wrong");
    ASSERT_TRUE(tmux->WaitFor(":? wrong")) << tmux->Screen();
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(WaitForRow(*tmux, kDataQuestion, ""))  // wiped out
        << Visible(tmux->Screen());
    tmux->SendText("c:\\vbbs\\dta");
    tmux->SendKeys({"Left", "Left", "IC"});
    tmux->SendText("a");  // inserted before the "t"
    tmux->SendKeys({"Home", "DC", "IC"});
    tmux->SendText("e");  // the deleted "c" replaced by an inserted "e"
    tmux->SendKeys({"End"});
    tmux->SendText("\\Zq");
    tmux->SendKeys({"BSpace", "BSpace", "Left", "Left"});
    tmux->SendText("\xc3\xa9");  // overtypes the "a"
    tmux->SendKeys({"End"});
    ASSERT_TRUE(WaitForRow(*tmux, kDataQuestion, "e:\\vbbs\\dat\xc3\xa9\\")) << tmux->Screen();
    Answer(*tmux, "", "is what you want? (y/N)? ");
    Answer(*tmux, "y", "Filename you want to use: ? ");
    // Longer than the row: the row shows the end of the line and never wraps.
    const std::string name = "c:\\" + std::string(60, 'x') + "\\callers.lst";
    tmux->SendText(name);
    const std::string question = "Filename you want to use: ? ";
    // The row holds 79 cells (the last column is never written), one of them for the cursor.
    const std::size_t room = 79 - ColumnAfter(tmux->Screen(), question);
    ASSERT_TRUE(WaitForRow(*tmux, question, name.substr(name.size() - (room - 1))))
        << tmux->Screen();
    tmux->SendKeys({"Home"});
    ASSERT_TRUE(WaitForRow(*tmux, question, name.substr(0, room))) << tmux->Screen();
    // A narrower terminal: the prompt and the line drawn anew on a row of their own, to fit.
    tmux->Resize(60, 25);
    ASSERT_TRUE(WaitForRow(*tmux, question, name.substr(0, room - 20))) << tmux->Screen();
    tmux->SendKeys({"End"});
    ASSERT_TRUE(WaitForRow(*tmux, question, name.substr(name.size() - (room - 21))))
        << tmux->Screen();
    Answer(*tmux, "", "is what you want? (y/N)? ");
    Answer(*tmux, "y", "Is what you want? (Y/n)? ");
    Answer(*tmux, "", "Done!");
    ASSERT_TRUE(tmux->WaitForExit()) << tmux->Screen();
    EXPECT_EQ(tmux->ExitStatus(), 0);
    EXPECT_EQ(dir.Read("ravlo.cfg"), "E:\\VBBS\\DAT\x82\\\r\n" + UpperCaseAscii(name) + "\r\n")
        << where.name;
    const std::string bytes = tmux->Recorded();
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << where.name << "\n" << Visible(bytes);
    EXPECT_NE(bytes.find('\b'), std::string::npos) << where.name << "\n" << Visible(bytes);
  }
}

// At a dumb terminal the typed line starts where the console counted the prompt to end, at the
// width the terminal had when the run started: a prompt row that leaves fewer than ten cells has
// the line start on the next row. The confirmation's row is the value typed and its question, so
// the value's length sets where the answer goes; at 100 columns a row of more than 80 cells still
// leaves room or does not.
struct PromptRowCase {
  const char* name;
  int columns;
  std::size_t valueLength;
  bool answerOnNextRow;
};

TEST_F(QuietTerminalTest, DumbTerminalStartsTheLineByTheWidthItHas) {
  const PromptRowCase cases[] = {
      {"100 columns, 92 cells", 100, 66, true},
      {"100 columns, 85 cells", 100, 59, false},
      {"60 columns, 55 cells", 60, 29, true},
      {"60 columns, 49 cells", 60, 23, false},
  };
  const std::string question = " is what you want? (y/N)? ";
  for (const PromptRowCase& c : cases) {
    ScratchDir dir;
    TmuxStart start{{{"TERM", "dumb"}}, {"NO_COLOR"}, false};
    start.columns = c.columns;
    TmuxSession tmux(start, dir.path(), {RavloBinary(), "CONFIG"});
    ASSERT_TRUE(tmux.WaitFor(kDataQuestion)) << c.name << "\n" << tmux.Screen();
    const std::string value = "c:\\" + std::string(c.valueLength - 3, 'd');
    Answer(tmux, value, value + question);
    tmux.SendText("y");
    const std::string row = value + question;
    // The rows from the question's on, without the spaces at their ends and the empty rows below.
    const auto shownFromRow = [&] {
      const std::string screen = tmux.Screen();
      const std::size_t at = screen.rfind(row);
      if (at == std::string::npos) return std::string();
      std::string rows;
      std::istringstream lines(screen.substr(at));
      for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows += line + "\n";
      }
      while (rows.size() >= 2 && rows.substr(rows.size() - 2) == "\n\n") rows.pop_back();
      return rows;
    };
    const std::string wanted =
        c.answerOnNextRow ? value + question.substr(0, question.size() - 1) + "\ny\n" : row + "y\n";
    EXPECT_TRUE(WaitUntil([&] { return shownFromRow() == wanted; }, 10)) << c.name << "\n"
                                                                         << Visible(shownFromRow());
  }
}

}  // namespace
}  // namespace ravlo::testing
