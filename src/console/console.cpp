/*
 * Turns texts into console output and typed or piped lines into answers. Text to be shown goes
 * through WriteText, which hands runs of plain characters to the host layer and turns control
 * bytes into its actions; numbers pass through NumberText first. AskText joins both directions: it
 * shows the prompt, flushes, reads a line from the terminal or the pipe, and asks again until
 * TakeAnswerValue accepts the line.
 */
#include "console/console.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "console/diagnostics.h"
#include "console/terminal_line_reader.h"
#include "platform/host_console_input.h"
#include "platform/host_console_output.h"
#include "platform/host_raw_terminal.h"

namespace ravlo {

namespace {

// Writes text at the cursor, acting on the control characters the console knows. Redirected
// output is a byte stream for files and pipes: only the line ends (10 and 13, each written as
// 13 10) are acted on there; a tab, bell, home or clear byte goes out unchanged. The journal
// gets the text a terminal shows: tabs as spaces, and no bell, home or clear.
void WriteText(const Text& text) {
  const bool terminal = HostOutputIsTerminal() || HostOutputIsJournal();
  size_t runStart = 0;
  auto flushRun = [&](size_t end) {
    if (end > runStart) HostWriteCells(text.substr(runStart, end - runStart));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool acted = c == 10 || c == 13 || (terminal && (c == 7 || (c >= 9 && c <= 12)));
    if (!acted) continue;
    // The run goes out before the action: a tab reads the cursor column next, which must already
    // count the characters in front of it.
    flushRun(i);
    runStart = i + 1;
    switch (c) {
      case 7:
        HostBell();
        break;
      case 9: {
        int column = HostCursorColumn();
        // Columns count from 1 and tab stops lie 8 apart: after "ab" the cursor is in column 3 and
        // 8 - 2 = 6 spaces follow; from column 9 it is a full 8.
        HostWriteCells(Text(static_cast<size_t>(8 - (column - 1) % 8), ' '));
        break;
      }
      case 10:
      case 13:
        // Each byte counts by itself, so a CR LF pair inside the text gives two line ends.
        HostWriteLineEnd();
        break;
      case 11:
        HostHomeCursor();
        break;
      case 12:
        HostClearScreen();
        break;
    }
  }
  flushRun(text.size());
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

// `value` may be filled even when the result is false: "a,b" leaves "a" in it. It counts only on
// true.
bool TakeAnswerValue(const Text& line, Text& value) {
  value.clear();
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close == Text::npos) {
      value = line.substr(i + 1);
      return true;
    }
    value = line.substr(i + 1, close - i - 1);
    i = close + 1;
  } else {
    size_t comma = line.find(',', i);
    size_t end = comma == Text::npos ? line.size() : comma;
    value = TrimRight(line.substr(i, end - i));
    // Stops at the comma rather than past it, so the check at the end rejects even "a," with
    // nothing after it.
    i = end;
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i == line.size();
}

void ClearScreen() {
  HostClearScreen();
}

void SetColours(int foreground, int background, std::source_location where) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
    FailRun(FailureCode::IllegalFunctionCall, where);
  HostSetColours(foreground, background);
}

void SetColours(Colour foreground, Colour background, std::source_location where) {
  SetColours(static_cast<int>(foreground), static_cast<int>(background), where);
}

void ShowText(const Text& text) {
  WriteText(text);
}

void ShowLine(const Text& text) {
  WriteText(text);
  HostWriteLineEnd();
}

void ShowLfLine(const Text& text) {
  // Only the closing line end is LF alone; a 10 or 13 inside the text still gives the ordinary
  // one.
  WriteText(text);
  HostWriteLfLineEnd();
}

void ShowNumberLine(float value) {
  ShowLine(NumberText(value));
}

Text AskText(const Text& prompt, std::source_location where) {
  for (;;) {
    ShowText(prompt);
    ShowText("? ");
    Text line;
    // The prompt has no line end, so it is pushed out before the read can block.
    HostFlushOutput(false);
    if (HostInputIsTerminal()) {
      switch (ReadTerminalLine(line)) {
        case TypedLineEnd::Enter:
          break;
        case TypedLineEnd::Break:
          // No break follows BreakRun here or below: it must not return, or control would run on
          // into the next case.
          BreakRun();
        case TypedLineEnd::EndOfInput:
          NoteFailureCause("standard input", "the terminal ended the input before an answer");
          FailRun(FailureCode::InputPastEnd, where);
      }
    } else {
      int error = 0;
      switch (HostReadInputLine(line, error)) {
        case InputLineEnd::Line:
          break;
        case InputLineEnd::Break:
          BreakRun();
        case InputLineEnd::Exhausted:
          NoteFailureCause("standard input",
                           "no line left to answer the question (each answer "
                           "is one line of the piped input)");
          FailRun(FailureCode::InputPastEnd, where);
        case InputLineEnd::Refused:
          NoteFailureCause("standard input",
                           error == EISDIR ? Text("is a directory, not a file or pipe of answers")
                                           : Text("cannot be read (") + std::strerror(error) + ")");
          FailRun(FailureCode::InputPastEnd, where);
        case InputLineEnd::TooLong:
          // As a field or line of a file beyond the same bound.
          NoteFailureCause("standard input", "holds a line of more than " +
                                                 std::to_string(kLongestReadText) +
                                                 " characters (each answer is one line of "
                                                 "the piped input)");
          FailRun(FailureCode::OutOfStringSpace, where);
      }
    }
    HostWriteLineEnd();
    Text value;
    if (TakeAnswerValue(line, value)) return value;
    HostWriteLineEnd();
    ShowLine("Redo from start");
  }
}

Text NumberText(float value) {
  Text text = std::signbit(value) && value != 0 ? "-" : " ";
  double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0) return text + "0 ";
  if (!std::isfinite(magnitude)) return text + (std::isnan(magnitude) ? "NAN " : "INF ");

  // Every decimal digit of the single-precision value, exactly.
  char exact[160];
  // A single-precision value has at most 112 significant digits, so these 121 hold it whole and
  // snprintf rounds nothing; the rounding below is the only one.
  std::snprintf(exact, sizeof exact, "%.120e", magnitude);
  Text all = Text(1, exact[0]) + Text(exact + 2, 120);
  // The first digit, the point and 120 decimals fill 0 to 121, the "e" is at 122, and the signed
  // exponent starts at 123.
  int exponent = std::atoi(exact + 123);

  Text digits = all.substr(0, 7);
  if (all[7] >= '5') {
    int i = 6;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      // All seven digits were nines and the carry ran off the front: the value moves up to the
      // next power of ten.
      digits = "1000000";
      ++exponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // For 0.0125 the digits are "125" and the exponent is -2, so power is -4 and whole is -1: the
  // point, one zero, then 125.
  int count = static_cast<int>(digits.size());
  int power = exponent - (count - 1);  // magnitude = digits x 10^power
  int whole = count + power;           // digits before the point
  // 1E-07 has power -7 and stays plain; 1.25E-07 has power -9 and takes the exponent form, as does
  // 1E+07 with its 8 whole digits.
  if (power >= -7 && power <= 7 && whole <= 7) {
    if (power >= 0) {
      text += digits + Text(static_cast<size_t>(power), '0');
    } else if (whole >= 1) {
      text += digits.substr(0, static_cast<size_t>(whole)) + "." +
              digits.substr(static_cast<size_t>(whole));
    } else {
      text += "." + Text(static_cast<size_t>(-whole), '0') + digits;
    }
  } else {
    text += digits.substr(0, 1);
    if (count > 1) text += "." + digits.substr(1);
    int shown = whole - 1;
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", shown < 0 ? '-' : '+', std::abs(shown));
    text += tail;
  }
  return text + " ";
}

void FlushConsole() {
  // On a terminal this also resets the colours; the next text selects them again.
  HostFlushOutput(true);
}

void WaitForKeyIfInteractive() {
  if (!HostInputIsTerminal() || !HostOutputIsTerminal()) return;
  HostWriteLineEnd();
  WriteText("Hit any key to return to system");
  HostFlushOutput(false);
  WaitForKeyPress();
  HostWriteLineEnd();
  HostFlushOutput(true);
}

}  // namespace ravlo
