/*
 * Checks the exact bytes the console writes and the answers it takes from piped input. Most tests
 * use a capturing fixture: Capture starts a fresh output as a terminal (true) or as redirected
 * output (false), Input supplies the piped lines, and `output` is compared whole. Failures are
 * caught by FailureOf and compared by code. One test instead runs the console in a child process
 * on a real pseudo-terminal, because it is about when the bytes arrive and not only which.
 */
#include "console/console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "support/console_capture.h"

namespace ravlo {
namespace {

using testing::ConsoleCaptureTest;
using testing::FailureOf;

// ---- NumberText ----

struct NumberCase {
  float value;
  const char* text;
};

// The rows stand on both sides of each change of notation: 1234567 is plain and 1e7 is not, having
// 8 whole digits; 1e-7 is plain and 1.25e-7 is not, as its last digit lies in the ninth decimal
// place.
TEST(NumberTextTest, FormsOfNumbers) {
  const std::vector<NumberCase> cases = {
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {1.0f, " 1 "},
      {-2.0f, "-2 "},
      {1.5f, " 1.5 "},
      {0.25f, " .25 "},
      {-0.25f, "-.25 "},
      {3.0f, " 3 "},
      {100.0f, " 100 "},
      {1e6f, " 1000000 "},
      {1e7f, " 1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {1234567.0f, " 1234567 "},
      {-1234567.0f, "-1234567 "},
      {1e-7f, " .0000001 "},
      {1e-8f, " 1E-08 "},
      {1.5e-8f, " 1.5E-08 "},
      {0.1f, " .1 "},
      {0.1234567f, " .1234567 "},
      {0.0125f, " .0125 "},
      {1.25e-7f, " 1.25E-07 "},
      {123.456f, " 123.456 "},
      {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "},
      // The eighth digit decides alone: an exact 5 rounds up even after an even digit.
      {4194304.5f, " 4194305 "},
      {8388607.5f, " 8388608 "},
      {1e20f, " 1E+20 "},
      {-1e-20f, "-1E-20 "},
      {3.4028235e38f, " 3.402823E+38 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText(c.value), c.text) << "value " << c.value;
  }
}

// ---- Writing text, redirected ----

TEST_F(ConsoleCaptureTest, RedirectedTextIsPlainBytesWithCrLf) {
  // Redirected output drops colours and the clear altogether, while the bytes C4 and B3 go out as
  // they are, without conversion to the locale's code set.
  Capture(false);
  ClearScreen();
  SetColours(15, 0);
  ShowText("A");
  SetColours(9, 0);
  ShowLine("B\xC4\xB3");
  ShowText("  Net Type=");
  ShowNumberLine(1);
  ShowLine("");
  EXPECT_EQ(output, "AB\xC4\xB3\r\n  Net Type= 1 \r\n\r\n");
}

struct ControlCase {
  const char* text;
  const char* redirected;
  const char* terminal;  // without the leading colour selection
};

// The two digit rows pin the tab stops: after 7 characters the cursor is in column 8 and one space
// reaches column 9; after 8 it is already in column 9 and a full 8 spaces follow.
TEST_F(ConsoleCaptureTest, ControlCharactersAreActedOn) {
  const std::vector<ControlCase> cases = {
      {"\tx", "\tx", "        x"},
      {"ab\tc", "ab\tc", "ab      c"},
      {"1234567\t8", "1234567\t8", "1234567 8"},
      {"12345678\t9", "12345678\t9", "12345678        9"},
      {"a\nb\tc", "a\r\nb\tc", "a\r\nb       c"},
      {"a\rb", "a\r\nb", "a\r\nb"},
      {"a\r\nb", "a\r\n\r\nb", "a\r\n\r\nb"},
      {"a\x07z", "a\x07z", "a\az"},
      {"a\x0Bz", "a\x0Bz", "a\x1b[Hz"},
      {"a\x0Cz", "a\x0Cz", "a\x1b[2J\x1b[Hz"},
      // Other control bytes are characters of the code page.
      {"\x01\x1b", "\x01\x1b", "\u263A\u2190"},
  };
  for (const auto& c : cases) {
    Capture(false);
    // The text ends at its first NUL when converted from a C string, so a row cannot hold byte 0.
    ShowText(c.text);
    EXPECT_EQ(output, c.redirected) << testing::Visible(c.text);
    Capture(true);
    ShowText(c.text);
    // No colour was set, so the text carries the starting selection, which is colour 7 on 0.
    EXPECT_EQ(output, std::string("\x1b[0;37;40m") + c.terminal) << testing::Visible(c.text);
  }
}

TEST_F(ConsoleCaptureTest, TabCountsColumnsFromTheLastLineEnd) {
  Capture(true);
  ShowText("abc");
  ShowLine("");
  // The x leaves the cursor in column 2, so 7 spaces follow. Had "abc" still counted, the cursor
  // would be in column 5 and only 4 would.
  ShowText("x\ty");
  EXPECT_EQ(output, "\x1b[0;37;40mabc\r\nx       y");
}

// ---- Terminal form ----

TEST_F(ConsoleCaptureTest, TerminalPiecesCarryTheirColours) {
  Capture(true);
  SetColours(15, 0);
  ShowText("A");
  // Setting colours writes nothing by itself; the escape sequence goes out in front of the next
  // text.
  SetColours(9, 0);
  ShowLine("B");
  EXPECT_EQ(output, "\x1b[0;97;40mA\x1b[0;94;40mB\r\n");
}

struct PaletteCase {
  int foreground;
  int background;
  const char* sgr;
};

// The PC numbers have blue as 1 and red as 4, ANSI the other way round, so 1 becomes 34 and 4
// becomes 31. Foregrounds 8-15 map to the 90s, and 16 and up add the blink code 5. Backgrounds
// have no bright form: 9 shows as 1 does.
TEST_F(ConsoleCaptureTest, PcPaletteMapsToAnsi) {
  const std::vector<PaletteCase> cases = {
      {0, 0, "\x1b[0;30;40m"},    {1, 0, "\x1b[0;34;40m"},    {2, 0, "\x1b[0;32;40m"},
      {3, 0, "\x1b[0;36;40m"},    {4, 0, "\x1b[0;31;40m"},    {5, 0, "\x1b[0;35;40m"},
      {6, 0, "\x1b[0;33;40m"},    {7, 0, "\x1b[0;37;40m"},    {8, 0, "\x1b[0;90;40m"},
      {9, 0, "\x1b[0;94;40m"},    {11, 0, "\x1b[0;96;40m"},   {12, 0, "\x1b[0;91;40m"},
      {14, 0, "\x1b[0;93;40m"},   {15, 0, "\x1b[0;97;40m"},   {16, 0, "\x1b[0;5;30;40m"},
      {20, 0, "\x1b[0;5;31;40m"}, {31, 0, "\x1b[0;5;97;40m"}, {7, 1, "\x1b[0;37;44m"},
      {7, 6, "\x1b[0;37;43m"},    {7, 9, "\x1b[0;37;44m"},    {7, 15, "\x1b[0;37;47m"},
  };
  for (const auto& c : cases) {
    Capture(true);
    SetColours(c.foreground, c.background);
    ShowText("x");
    EXPECT_EQ(output, std::string(c.sgr) + "x") << c.foreground << " on " << c.background;
  }
}

TEST_F(ConsoleCaptureTest, TerminalClearsInTheCurrentColoursAndResetsWhenFlushed) {
  Capture(true);
  SetColours(11, 0);
  ClearScreen();
  ShowText("a");
  FlushConsole();
  ShowText("b");
  FlushConsole();
  // The colours come before the clear, so the screen is cleared in them. Each flush ends with a
  // reset, which is why "b" needs the selection again although the colours did not change.
  EXPECT_EQ(output, "\x1b[0;96;40m\x1b[2J\x1b[Ha\x1b[0m\x1b[0;96;40mb\x1b[0m");
}

TEST_F(ConsoleCaptureTest, FlushResetsEvenWhenNewColoursHaveNotBeenShownYet) {
  Capture(true);
  SetColours(11, 0);
  ShowText("a");
  SetColours(15, 0);
  // Colour 15 was chosen but never shown, so its sequence must not appear. The first flush still
  // has to reset the colour of "a"; the second finds nothing left to reset.
  FlushConsole();
  FlushConsole();
  EXPECT_EQ(output, "\x1b[0;96;40ma\x1b[0m");
}

TEST_F(ConsoleCaptureTest, RedirectedClearWritesNothing) {
  Capture(false);
  ShowText("a");
  ClearScreen();
  ShowText("b");
  FlushConsole();
  EXPECT_EQ(output, "ab");
}

struct CodesetCase {
  const char* codeset;
  const char* shown;
};

// The same nine bytes are shown in three code sets. ISO-8859-1 has no box characters, so lines
// become - = and |, and corners and joints become +.
TEST_F(ConsoleCaptureTest, BoxCharactersKeepTheirShapeInTheLocaleCodeSet) {
  const std::string boxes = "\xDA\xC4\xCD\xB5\xC6\xBF\xB3\xC0\xD9";
  const std::vector<CodesetCase> cases = {
      {"UTF-8", "\u250C\u2500\u2550\u2561\u255E\u2510\u2502\u2514\u2518"},
      {"CP437", "\xDA\xC4\xCD\xB5\xC6\xBF\xB3\xC0\xD9"},
      {"ISO-8859-1", "+-=+++|++"},
  };
  for (const auto& c : cases) {
    Capture(true, c.codeset);
    ShowText(boxes);
    EXPECT_EQ(output, std::string("\x1b[0;37;40m") + c.shown) << c.codeset;
  }
}

// A code page 437 terminal is sent the bytes themselves, except the control bytes, which would
// act on it: byte 0 (a raw NUL) among them shows as the stand-in.
TEST_F(ConsoleCaptureTest, ControlBytesOnACp437TerminalShowAsTheStandIn) {
  Capture(true, "CP437");
  // The length is given because the string holds a NUL, at which a plain C string would end after
  // "a".
  ShowText(std::string("a\0b\x01\x1b\x1f\x7f\x80", 8));
  EXPECT_EQ(testing::Visible(output), testing::Visible("\x1b[0;37;40ma?b????\x80"));
}

TEST_F(ConsoleCaptureTest, Cp437LettersConvertToUtf8) {
  Capture(true);
  ShowText("\x81\x84\xE1\x9C Ravlo");
  EXPECT_EQ(output, "\x1b[0;37;40m\u00FC\u00E4\u00DF\u00A3 Ravlo");
}

// A line shown on a terminal is there at once, not only when the program next waits for an answer
// or runs a command: a long search of a callers log must not hide the line written before it.
TEST(ConsoleTerminalTest, LineOnATerminalIsShownWhenItEnds) {
  // The child blocks on this pipe once it has written, so text seen by the parent was shown while
  // the child was still running and not by its exit.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  int master = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With its own copy of the write end open, the child would never see the end of the pipe if
    // the parent went away.
    close(go[1]);
    SetOutputCaptureForTesting(nullptr);  // the real standard output: the terminal
    ShowText("Found ");
    ShowLine("C:\\LOG");
    char c;
    ssize_t ignored = read(go[0], &c, 1);  // stands for a long piece of work
    (void)ignored;
    // Leaves without exit handlers or static destructors, so the child does not carry on as a
    // second test run.
    _exit(0);
  }
  close(go[0]);
  std::string shown;
  // Gives up after about five seconds in steps of 10 ms, so output that is held back fails the
  // test instead of hanging it.
  for (int waited = 0; waited < 5000 && shown.find("C:\\LOG\r") == std::string::npos;
       waited += 10) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 10) <= 0) continue;
    char buffer[256];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  // The terminal turns the LF of the line end into CR LF.
  EXPECT_NE(shown.find("Found C:\\LOG\r\r\n"), std::string::npos) << testing::Visible(shown);
  // Lets the child finish only now, after the check.
  ssize_t ignored = write(go[1], "x", 1);
  (void)ignored;
  close(go[1]);
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
}

// ---- Failures ----

struct ColourCase {
  int foreground;
  int background;
  bool fails;
};

// The rows take the limits themselves, 31 and 15, and the first values beyond them on either side.
TEST_F(ConsoleCaptureTest, ColoursOutsideThePaletteAreIllegal) {
  const std::vector<ColourCase> cases = {
      {0, 0, false}, {31, 15, false}, {32, 0, true}, {-1, 0, true}, {0, 16, true}, {0, -1, true},
  };
  for (const auto& c : cases) {
    Capture(false);
    int code = FailureOf([&] { SetColours(c.foreground, c.background); });
    EXPECT_EQ(code, c.fails ? static_cast<int>(FailureCode::IllegalFunctionCall) : 0)
        << c.foreground << " on " << c.background;
  }
}

// ---- AskText through piped input ----

struct AnswerCase {
  std::string input;
  std::string value;
  bool redone;  // the first line was rejected and the second taken
};

// Unquoted values lose trailing spaces but keep a trailing tab, while after a closing quote both
// are skipped. The CR of "abc\r\n" is gone before the value is taken, as part of the line end; a
// CR inside the line stays. A comma makes the answer invalid even with nothing on one side of it.
TEST_F(ConsoleCaptureTest, AnswerValueRules) {
  const std::vector<AnswerCase> cases = {
      {"\n", "", false},
      {"C:\\BBS\\\n", "C:\\BBS\\", false},
      {"   C:\\BBS\\   \n", "C:\\BBS\\", false},
      {"\t\tpath\n", "path", false},
      {"path\t\n", "path\t", false},
      {"path \t  \n", "path \t", false},
      {"Mixed Case\n", "Mixed Case", false},
      {"two  words  \n", "two  words", false},
      {"\"a, b\"\n", "a, b", false},
      {"  \"  padded  \"  \n", "  padded  ", false},
      {"\"no closing, quote \n", "no closing, quote ", false},
      {"\"\"\n", "", false},
      {"\"ab\"\t \n", "ab", false},
      {"abc\r\n", "abc", false},
      {"ab\rc\n", "ab\rc", false},
      {"last line without end", "last line without end", false},
      {"a,b\nsecond\n", "second", true},
      {",\nsecond\n", "second", true},
      {"a,\nsecond\n", "second", true},
      {"\"ab\"x\nsecond\n", "second", true},
      {"\"ab\",\nsecond\n", "second", true},
  };
  for (const auto& c : cases) {
    Capture(false);
    Input(c.input);
    Text value = AskText("Path");
    EXPECT_EQ(value, c.value) << testing::Visible(c.input);
    std::string expected = "Path? \r\n";
    // A rejected answer costs an empty line and the message, then the whole prompt is shown again.
    if (c.redone) expected += "\r\nRedo from start\r\nPath? \r\n";
    EXPECT_EQ(output, expected) << testing::Visible(c.input);
  }
}

TEST_F(ConsoleCaptureTest, EmptyPromptAndSuccessiveLines) {
  Capture(false);
  Input("one\ntwo\n");
  EXPECT_EQ(AskText(""), "one");
  EXPECT_EQ(AskText("Next"), "two");
  EXPECT_EQ(output, "? \r\nNext? \r\n");
}

// The 45 characters beyond the limit are dropped with their line; they must not turn up as the
// answer to the second question.
TEST_F(ConsoleCaptureTest, LongLinesKeepTheirFirst255Characters) {
  Capture(false);
  Input(std::string(300, 'x') + "\nafter\n");
  EXPECT_EQ(AskText(""), std::string(255, 'x'));
  EXPECT_EQ(AskText(""), "after");
}

TEST_F(ConsoleCaptureTest, ExhaustedInputIsFailure62) {
  // The end is met at the first question, at the repeat after a rejected answer, and at the second
  // question after a good one.
  const std::vector<std::string> inputs = {"", "a,b\n", "first\n"};
  for (const auto& input : inputs) {
    Capture(false);
    Input(input);
    int code = FailureOf([] {
      // Only the failure ends this loop, so each input has to run out.
      for (;;) AskText("Q");
    });
    EXPECT_EQ(code, static_cast<int>(FailureCode::InputPastEnd)) << testing::Visible(input);
  }
}

}  // namespace
}  // namespace ravlo
