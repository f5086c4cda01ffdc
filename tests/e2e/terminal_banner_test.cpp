// The start of a run on a real terminal: colours and box characters as the sysop sees them.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install/install_support.h"
#include "support/run_ravlo.h"
#include "support/tmux_session.h"

namespace ravlo::testing {
namespace {

// A screen row as cells: each UTF-8 character with the foreground (SGR number, 39 for the
// terminal's default) it was drawn in.
struct Row {
  std::vector<std::string> cells;
  std::vector<int> colours;
  std::string Text() const {
    std::string text;
    for (const auto& cell : cells) text += cell;
    return text;
  }
};

std::vector<Row> Rows(const std::string& screen) {
  std::vector<Row> rows(1);
  int colour = 39;
  for (size_t i = 0; i < screen.size();) {
    if (screen.compare(i, 2, "\x1b[") == 0) {
      size_t end = screen.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
      std::string params = screen.substr(i + 2, end - i - 2);
      if (screen[end] == 'm') {
        size_t start = 0;
        while (start <= params.size()) {
          size_t semi = params.find(';', start);
          std::string p =
              params.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
          int n = p.empty() ? 0 : std::stoi(p);
          if (n == 0 || n == 39) colour = 39;
          if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) colour = n;
          if (n == 38) break;  // extended colours are not used by the program
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
      }
      i = end + 1;
    } else if (screen[i] == '\n') {
      rows.emplace_back();
      ++i;
    } else {
      size_t length = 1;
      auto lead = static_cast<unsigned char>(screen[i]);
      if (lead >= 0xF0)
        length = 4;
      else if (lead >= 0xE0)
        length = 3;
      else if (lead >= 0xC0)
        length = 2;
      rows.back().cells.push_back(screen.substr(i, length));
      rows.back().colours.push_back(colour);
      i += length;
    }
  }
  return rows;
}

const Row* FindRow(const std::vector<Row>& rows, const std::string& text) {
  for (const auto& row : rows)
    if (row.Text().find(text) != std::string::npos) return &row;
  return nullptr;
}

std::string Repeat(int count, const std::string& piece) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

std::vector<int> Colours(std::vector<std::pair<int, int>> runs) {
  std::vector<int> colours;
  for (auto [count, colour] : runs)
    colours.insert(colours.end(), static_cast<size_t>(count), colour);
  return colours;
}

constexpr int kLightBlue = 94, kBrightWhite = 97, kLightCyan = 96, kDefault = 39;

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TerminalTest, BannerTitleIsBrightWhiteBetweenLightBlueRules) {
  ScratchDir dir;
  // The text printed after the program shows what colours it left the terminal in.
  TmuxSession session(dir.path(), {"sh", "-c", "\"$0\"; printf 'after'", RavloBinary()});
  ASSERT_TRUE(session.WaitForExit()) << session.Screen();
  EXPECT_EQ(session.ExitStatus(), 0);
  std::string screen = session.Screen(true);
  auto rows = Rows(screen);

  const Row* title = FindRow(rows, "Ravlo/2 2.0");
  ASSERT_NE(title, nullptr) << screen;
  EXPECT_EQ(title->Text(), Repeat(12, "\u2500") + Repeat(11, "\u2550") + "\u2561Ravlo/2 2.0\u255E" +
                               Repeat(11, "\u2550") + Repeat(12, "\u2500"));
  EXPECT_EQ(title->colours, Colours({{24, kLightBlue}, {11, kBrightWhite}, {24, kLightBlue}}));

  const Row* credit = FindRow(rows, "Oskar B. Lemmink");
  ASSERT_NE(credit, nullptr) << screen;
  EXPECT_EQ(credit->colours, Colours({{21, kLightBlue}, {16, kBrightWhite}, {21, kLightBlue}}));

  // The outcome line of a check run (here: no NETWORKID= at all) is light cyan.
  const Row* outcome = FindRow(rows, "Command Line must contain NETWORKID=");
  ASSERT_NE(outcome, nullptr) << screen;
  EXPECT_EQ(outcome->Text(), "Command Line must contain NETWORKID=");
  EXPECT_EQ(outcome->colours, Colours({{36, kLightCyan}}));

  const Row* after = FindRow(rows, "after");
  ASSERT_NE(after, nullptr) << screen;
  EXPECT_EQ(after->colours, Colours({{5, kDefault}})) << "colours were not reset at the end";
}

// On a UTF-8 terminal the box characters are the program's own conversion: the run opens none
// of the C library's conversion modules (gconv/*.so), which a static program could only load
// from the C library it was built with. (Setting the locale reads the modules' index.)
TEST_F(TerminalTest, BannerNeedsNoConversionModule) {
  if (FindOnPath("strace").empty()) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  ScratchDir trace;
  // LeakSanitizer cannot run under a tracer: a sanitized build leaves its leak check out here.
  TmuxSession session(
      dir.path(),
      {"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace / "calls", RavloBinary()},
      {{"ASAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_TRUE(session.WaitForExit()) << session.Screen();
  EXPECT_EQ(session.ExitStatus(), 0);
  const std::string screen = session.Screen();
  EXPECT_NE(screen.find(Repeat(11, "\u2550") + "\u2561Ravlo/2 2.0\u255E"), std::string::npos)
      << screen;
  const std::string calls = trace.Read("calls");
  EXPECT_NE(calls.find("\".\", O_RDONLY"), std::string::npos) << "the trace saw the run:\n"
                                                              << calls;
  std::istringstream lines(calls);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_FALSE(line.find("/gconv/") != std::string::npos &&
                 line.find(".so\"") != std::string::npos)
        << line;
  }
}

// A failed run on a terminal waits for a key before it ends. A command processor that cannot be
// started fails the closing step of the plainest run.
TEST_F(TerminalTest, FailedRunWaitsForAKey) {
  ScratchDir dir;
  TmuxSession session(dir.path(), {RavloBinary()}, {{"COMSPEC", dir / "missing-processor"}});
  ASSERT_TRUE(session.WaitFor("Hit any key to return to system")) << session.Screen();
  EXPECT_NE(session.Screen().find("Illegal function call in module TOLMAN   at address "),
            std::string::npos)
      << session.Screen();
  EXPECT_EQ(session.ExitStatus(), -1) << "ended without waiting";
  // Keys typed during the short pause after the message are thrown away, so press until one
  // counts.
  bool ended = false;
  for (int tries = 0; tries < 50 && !ended; ++tries) {
    session.SendKeys({"x"});
    ended = session.WaitForExit(0.2);
  }
  ASSERT_TRUE(ended) << session.Screen();
  EXPECT_EQ(session.ExitStatus(), 255);
}

// The closing step draws in white on black whatever the run drew last (the light cyan of a check
// run's lines, the colours of a box): a command processor that cannot be started fails that step,
// and its report and the key wait stand in white.
TEST_F(TerminalTest, ReportOfTheClosingStepIsWhite) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"no keyword", {}},
      {"HELP", {"HELP"}},
      {"BBS", {"BBS"}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::vector<std::string> argv = {RavloBinary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TmuxSession session(dir.path(), argv, {{"COMSPEC", dir / "missing-processor"}});
    ASSERT_TRUE(session.WaitFor("Hit any key to return to system")) << c.name << session.Screen();
    const std::string screen = session.Screen(true);
    const auto rows = Rows(screen);
    for (const std::string text : {"Illegal function call in module TOLMAN   at address ",
                                   "Hit any key to return to system"}) {
      const Row* row = FindRow(rows, text);
      ASSERT_NE(row, nullptr) << c.name << screen;
      std::set<int> colours;
      for (size_t cell = 0; cell < row->cells.size(); ++cell) {
        if (row->cells[cell] != " ") colours.insert(row->colours[cell]);
      }
      EXPECT_EQ(colours, std::set<int>{kBrightWhite}) << c.name << ": " << row->Text();
    }
    bool ended = false;
    for (int tries = 0; tries < 50 && !ended; ++tries) {
      session.SendKeys({"x"});
      ended = session.WaitForExit(0.2);
    }
    ASSERT_TRUE(ended) << c.name << session.Screen();
  }
}

// A check run that stops at the network list: every line after the banner, the outcome message
// included, stays in the light cyan that the banner left. Standard error is the same terminal:
// the diagnostic stands on the row below the outcome, in that colour too.
TEST_F(TerminalTest, CheckRunLinesAreLightCyan) {
  ScratchDir dir;
  dir.Write("ravlo.cfg", "DATA\\\r\nDATA\\CALLERS.LOG\r\n");
  dir.Write("DATA/NETWORKS.LST", "7,2,OTHERNET\r\n");
  TmuxSession session(dir.path(), {RavloBinary(), "networkid=7"});
  ASSERT_TRUE(session.WaitForExit()) << session.Screen();
  std::string screen = session.Screen(true);
  EXPECT_EQ(session.ExitStatus(), 0);
  auto rows = Rows(screen);

  const std::string outcome = "Ravlo works only on Type 1 (VNET) type nets currently.";
  size_t first = 0, last = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Text().find("Oskar B. Lemmink") != std::string::npos) first = i + 1;
    if (rows[i].Text().find(outcome) != std::string::npos) last = i;
  }
  ASSERT_GT(first, 0u) << screen;
  ASSERT_GT(last, first) << screen;
  EXPECT_EQ(rows[last].Text(), outcome);
  ASSERT_LT(last + 1, rows.size()) << screen;
  EXPECT_EQ(rows[last + 1].Text().find("ravlo: DATA\\NETWORKS.LST ("), 0u) << screen;
  for (size_t i = first; i <= last + 1; ++i) {
    for (size_t cell = 0; cell < rows[i].cells.size(); ++cell) {
      if (rows[i].cells[cell] == " ") continue;
      EXPECT_EQ(rows[i].colours[cell], kLightCyan) << "row " << i << ": " << rows[i].Text();
    }
  }
}

// Standard output in a file while standard error and input stay on the terminal: the file gets
// the plain bytes a pipe gets, with no escape sequence, whatever the other streams are.
TEST_F(TerminalTest, OutputToAFileBesideATerminalIsPlain) {
  ScratchDir dir;
  const RunResult piped = RunRavlo(dir.path(), {"BBS"});
  ASSERT_EQ(piped.status, 0);
  TmuxSession session(dir.path(), {"sh", "-c", "\"$0\" BBS > out.txt", RavloBinary()});
  ASSERT_TRUE(session.WaitForExit()) << session.Screen();
  EXPECT_EQ(session.ExitStatus(), 0);
  const std::string out = dir.Read("out.txt");
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << Visible(out);
  EXPECT_EQ(Visible(out), Visible(piped.out));
}

// The other way round: standard output on the terminal, standard error in a file. The screen has
// its colours; the diagnostic in the file is a plain line.
TEST_F(TerminalTest, DiagnosticToAFileBesideATerminalIsPlain) {
  ScratchDir dir;
  dir.Write("ravlo.cfg", "DATA\\\r\nDATA\\CALLERS.LOG\r\n");
  dir.Write("DATA/NETWORKS.LST", "7,2,OTHERNET\r\n");
  TmuxSession session(dir.path(), {"sh", "-c", "\"$0\" networkid=7 2> err.txt", RavloBinary()});
  ASSERT_TRUE(session.WaitForExit()) << session.Screen();
  EXPECT_EQ(session.ExitStatus(), 0);
  const std::string screen = session.Screen(true);
  const std::vector<Row> rows = Rows(screen);
  const Row* outcome = FindRow(rows, "Ravlo works only on Type 1 (VNET) type nets");
  ASSERT_NE(outcome, nullptr) << screen;
  EXPECT_EQ(outcome->colours, Colours({{54, kLightCyan}})) << screen;
  EXPECT_EQ(session.Screen().find("ravlo: "), std::string::npos) << session.Screen();
  const std::string err = dir.Read("err.txt");
  EXPECT_EQ(err.find("ravlo: DATA\\NETWORKS.LST ("), 0u) << Visible(err);
  EXPECT_EQ(err.find_first_of("\x1b\r"), std::string::npos) << Visible(err);
  EXPECT_EQ(SplitLines(err).size(), 1u) << Visible(err);
}

// Standard error on the terminal of standard output: a diagnostic that follows a question's
// prompt stands on a row of its own, as on a screen whose line ends the program writes.
TEST_F(TerminalTest, DiagnosticAfterAPromptStartsItsOwnRow) {
  ScratchDir dir;
  TmuxSession session(dir.path(), {"sh", "-c", "\"$0\" CONFIG < /dev/null", RavloBinary()});
  ASSERT_TRUE(session.WaitForExit()) << session.Screen();
  EXPECT_EQ(session.ExitStatus(), 255);
  const std::string screen = session.Screen();
  EXPECT_NE(screen.find(" Path to your DATA directory:? \nravlo: standard input: no line left"),
            std::string::npos)
      << screen;
}

}  // namespace
}  // namespace ravlo::testing
