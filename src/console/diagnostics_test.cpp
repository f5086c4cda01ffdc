#include "console/diagnostics.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "support/console_capture.h"

namespace ravlo {
namespace {

using testing::ConsoleCaptureTest;

TEST_F(ConsoleCaptureTest, DiagnosticLineForms) {
  struct Case {
    bool journal;
    bool sameTerminal;
    const char* before;  // shown on the console first
    const char* expected;
  };
  for (const Case& c : {
           Case{false, false, "", "ravlo: DATA\\NET.4: not found\n"},
           Case{false, false, "Found ", "ravlo: DATA\\NET.4: not found\n"},
           Case{true, false, "", "<4>ravlo: DATA\\NET.4: not found\n"},
           // On the terminal of the console: below a partial line, as the screen's own line ends.
           Case{false, true, "", "ravlo: DATA\\NET.4: not found\r\n"},
           Case{false, true, "Name: ? ", "\r\nravlo: DATA\\NET.4: not found\r\n"},
       }) {
    SCOPED_TRACE(c.expected);
    Capture(false);
    diagnostics.clear();
    SetDiagnosticCaptureForTesting(&diagnostics, c.journal, c.sameTerminal);
    ShowText(c.before);
    ShowDiagnostic("DATA\\NET.4", "not found");
    EXPECT_EQ(diagnostics, c.expected);
    EXPECT_EQ(output, c.before);
  }
}

// After a line on the same terminal the console's next tab stop counts from the line's start.
TEST_F(ConsoleCaptureTest, DiagnosticOnTheScreenStartsTheColumnAfresh) {
  SetDiagnosticCaptureForTesting(&diagnostics, false, true);
  Capture(true);
  ShowText("abc");
  ShowDiagnostic("x", "y");
  output.clear();
  ShowText("\tz");
  EXPECT_EQ(output.substr(output.size() - 9), std::string(8, ' ') + "z");
}

// A name read from a file cannot send escapes to the terminal or split a journal line.
TEST_F(ConsoleCaptureTest, DiagnosticShowsControlBytes) {
  ShowDiagnostic("DATA\x1b[2J\n\x7f", "bad\tname");
  EXPECT_EQ(diagnostics, "ravlo: DATA\\x1B[2J\\x0A\\x7F: bad\\x09name\n");
}

TEST_F(ConsoleCaptureTest, FailureDiagnosticTakesTheNotedCause) {
  ShowFailureDiagnostic("Overflow", "1234:0042");
  EXPECT_EQ(diagnostics,
            "ravlo: failure at address 1234:0042: Overflow (a step of the program itself; please "
            "report it)\n");

  diagnostics.clear();
  {
    FailureHint hint("what the file is for");
    NoteFailureCause("FILE", "why");
    ShowFailureDiagnostic("File not found", "1234:0042");
  }
  EXPECT_EQ(diagnostics, "ravlo: FILE: why (what the file is for)\n");

  // Said already by whoever noticed it; and a note is used once.
  diagnostics.clear();
  NoteFailureToldAlready();
  ShowFailureDiagnostic("Disk full", "1234:0042");
  EXPECT_EQ(diagnostics, "");
  ShowFailureDiagnostic("Disk full", "1234:0042");
  EXPECT_EQ(diagnostics.find("ravlo: failure at address"), 0u);
}

TEST(FailureCause, ScopedCausesAndHintsPutBackTheOuterOnes) {
  Text what, why;
  NoteFailureCause("outer", "o");
  {
    FailureHint outerHint("h1");
    {
      FailureCause inner("inner", "i");
      FailureHint innerHint("h2");
      ASSERT_TRUE(FailureCauseNoted());
    }
    ASSERT_TRUE(TakeFailureCause(what, why));
    EXPECT_EQ(what, "outer");
    EXPECT_EQ(why, "o (h1)");
  }
  EXPECT_FALSE(TakeFailureCause(what, why));
  { FailureCause cause("scoped", "s"); }
  EXPECT_FALSE(FailureCauseNoted());
}

}  // namespace
}  // namespace ravlo
