// The terminal line reader on a pseudo-terminal: the child reads a line, the test plays the
// terminal (answering the cursor query) and the typist.
#include "console/terminal_line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ravlo {
namespace {

struct Typed {
  std::string bytes;
  int pauseAfterMs = 0;
};

struct ReadResult {
  std::string output;  // everything the child wrote on the terminal
  std::string report;  // the child's line after the read: end, line, terminal restored
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

// With `outputRedirected` standard output goes to /dev/null, as in "ravlo CONFIG > file": the
// line is then drawn on the terminal of standard input, and the report goes there too. The child
// reads `lines` lines, one after the other, as successive questions do.
[[noreturn]] void ChildReads(bool outputRedirected, int lines) {
  int reportFd = STDOUT_FILENO;
  if (outputRedirected) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    reportFd = STDERR_FILENO;
  }
  termios before{};
  tcgetattr(STDIN_FILENO, &before);
  std::string report = "\r\n#";
  for (int i = 0; i < lines; ++i) {
    Text line;
    TypedLineEnd end = ReadTerminalLine(line);
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    if (i > 0) report += ";";
    report += std::to_string(static_cast<int>(end)) + "|" + line + "|" +
              (SameSettings(before, after) ? "restored" : "raw");
  }
  report += "#\r\n";
  ssize_t ignored = write(reportFd, report.data(), report.size());
  (void)ignored;
  _exit(0);
}

void Sleep(int ms) {
  timespec span{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&span, nullptr);
}

// The child's report line: "#end|line|settings#" on a line of its own.
bool HasReport(const std::string& output, std::string* report = nullptr) {
  std::size_t start = output.find("\n#");
  if (start == std::string::npos) return false;
  std::size_t stop = output.find("#\r", start + 2);
  if (stop == std::string::npos) return false;
  if (report != nullptr) *report = output.substr(start + 2, stop - start - 2);
  return true;
}

// Reads what the child writes for up to `ms`, answering cursor queries with the next of
// `columns` (0-based; the last one again once they run out), until
// `enough` holds for the output.
template <typename Enough>
void Drain(int master, std::string& output, int ms, bool answer, std::vector<int>& columns,
           Enough enough) {
  for (int waited = 0; waited < ms && !enough(output); waited += 10) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 10) <= 0) continue;
    char buffer[512];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    std::size_t before = output.size();
    output.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t at = output.find("\x1b[6n", before > 3 ? before - 3 : 0);
         answer && at != std::string::npos; at = output.find("\x1b[6n", at + 1)) {
      int column = columns.front();
      if (columns.size() > 1) columns.erase(columns.begin());
      std::string reply = "\x1b[5;" + std::to_string(column + 1) + "R";
      ssize_t ignored = write(master, reply.data(), reply.size());
      (void)ignored;
    }
  }
}

ReadResult ReadOnPty(const std::vector<Typed>& typed, bool answerQueries = true,
                     std::vector<int> columns = {8}, bool outputRedirected = false, int lines = 1) {
  int master = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) ChildReads(outputRedirected, lines);
  ReadResult result;
  if (child < 0) return result;
  // Raw mode is on once the cursor query has come.
  Drain(master, result.output, 2000, answerQueries, columns,
        [](const std::string& out) { return out.find("\x1b[6n") != std::string::npos; });
  for (const Typed& t : typed) {
    ssize_t ignored = write(master, t.bytes.data(), t.bytes.size());
    (void)ignored;
    Sleep(t.pauseAfterMs);
  }
  Drain(master, result.output, 5000, answerQueries, columns,
        [](const std::string& out) { return HasReport(out); });
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  HasReport(result.output, &result.report);
  return result;
}

TEST(ReadTerminalLine, EditsTheLineAndRestoresTheTerminal) {
  struct Case {
    std::vector<Typed> typed;
    std::string report;  // end (0 Enter, 1 Break), line, settings afterwards
  };
  for (const Case& c : std::vector<Case>{
           {{{"abc\r"}}, "0|abc|restored"},
           {{{"ab\x03"}}, "1|ab|restored"},
           {{{"abc\x1b[D\x1b[DX\x1b[2~Y\r"}}, "0|aXYc|restored"},
           // A lone Esc is told from a sequence by the pause after it.
           {{{"abc\x1b", 200}, {"[d\r"}}, "0|[d|restored"},
           // The bytes of one sequence arriving apart still make one key.
           {{{"abc\x1b[", 10}, {"D", 10}, {"X\r"}}, "0|abX|restored"},
           {{{"caf\xc3", 10}, {"\xa9\r"}}, "0|caf\x82|restored"},
       }) {
    ReadResult r = ReadOnPty(c.typed);
    EXPECT_EQ(r.report, c.report) << r.output;
  }
}

TEST(ReadTerminalLine, DrawsTheLineFromThePromptEnd) {
  ReadResult r = ReadOnPty({{"ab", 100}, {"\x1b[D", 100}, {"\r"}}, true, {8});
  // One redraw per burst: back to column 9, the line, erase the rest, the cursor placed.
  EXPECT_NE(r.output.find("\x1b[9Gab\x1b[J\x1b[11G"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\x1b[9Gab\x1b[J\x1b[10G"), std::string::npos) << r.output;
  EXPECT_EQ(r.report, "0|ab|restored");
}

TEST(ReadTerminalLine, PromptEndingAtTheRightEdge) {
  // The cursor reported in the last column: a space then shows whether the wrap was still due
  // (it lands on the next row, the cursor after it in column 2) or the last cell is free.
  ReadResult wrapped = ReadOnPty({{"ab\r"}}, true, {79, 1});
  EXPECT_NE(wrapped.output.find(" \x1b[6n\x1b[1G"), std::string::npos) << wrapped.output;
  EXPECT_NE(wrapped.output.find("\x1b[1Gab\x1b[J\x1b[3G"), std::string::npos) << wrapped.output;
  ReadResult free = ReadOnPty({{"ab\r"}}, true, {79, 79});
  EXPECT_NE(free.output.find("\x1b[80Gab\x1b[J\x1b[2G"), std::string::npos) << free.output;
  EXPECT_EQ(free.report, "0|ab|restored");
}

TEST(ReadTerminalLine, RefusedKeysBeep) {
  ReadResult r =
      ReadOnPty({{"a\x1b[A\xe2\x82\xac"
                  "b\r"}});
  EXPECT_EQ(r.report, "0|ab|restored");
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\a'), 2) << r.output;
}

// A beep queued before Ctrl-Z in the same burst is heard before the job stops, and not again
// when the line is drawn afresh afterwards (here the child leads a session of its own, an
// orphaned process group that the kernel does not stop, so the line goes on).
TEST(ReadTerminalLine, BeepBeforeCtrlZSoundsOnce) {
  ReadResult r = ReadOnPty({{"a\x1b[A\x1a", 100}, {"b\r"}});
  EXPECT_EQ(r.report, "0|ab|restored");
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\a'), 1) << r.output;
}

TEST(ReadTerminalLine, WorksWhenTheTerminalDoesNotTellTheCursor) {
  ReadResult r = ReadOnPty({{"xyz\r"}}, false);
  EXPECT_EQ(r.report, "0|xyz|restored") << r.output;
}

TEST(ReadTerminalLine, KeysTypedAheadWaitForTheNextLine) {
  // Answers pasted at once, or typed faster than they are read, arrive in one read: what comes
  // after the first Enter belongs to the next questions. A CR LF is one Enter.
  struct Case {
    std::string typed;
    int lines;
    std::string report;
  };
  for (const Case& c : std::vector<Case>{
           {"y\rc:\\x\r", 2, "0|y|restored;0|c:\\x|restored"},
           {"a\rb\rc\r", 3, "0|a|restored;0|b|restored;0|c|restored"},
           {"a\r\nb\r\n", 2, "0|a|restored;0|b|restored"},
           {"a\r\x03", 2, "0|a|restored;1||restored"},
       }) {
    ReadResult r = ReadOnPty({{c.typed}}, true, {8}, false, c.lines);
    EXPECT_EQ(r.report, c.report) << testing::PrintToString(c.typed) << r.output;
  }
}

// The line ends written between the last redraw of the typed line and the child's report (whose
// own line end is not counted).
long LineEndsAfterTheLine(const std::string& output) {
  std::size_t report = output.find("\n#");
  std::size_t redraw = output.rfind("\x1b[J", report);
  if (report == std::string::npos || redraw == std::string::npos) return -1;
  return std::count(output.begin() + static_cast<long>(redraw),
                    output.begin() + static_cast<long>(report), '\n');
}

TEST(ReadTerminalLine, EndsTheTypedLineOnTheTerminalWhenOutputIsRedirected) {
  // The prompt and the line end after Enter go to the redirected output; the terminal shows
  // only the typed text, so it needs a line end of its own, or the answers of several
  // questions run together on one row. Ctrl-C ends the row as well.
  struct Case {
    std::string typed;
    std::string report;
    bool outputRedirected;
    long lineEnds;
  };
  for (const Case& c : std::vector<Case>{
           {"abc\r", "0|abc|restored", true, 1},
           {"ab\x03", "1|ab|restored", true, 1},
           // With standard output on the terminal the console writes that line end itself.
           {"abc\r", "0|abc|restored", false, 0},
       }) {
    ReadResult r = ReadOnPty({{c.typed}}, true, {8}, c.outputRedirected);
    EXPECT_EQ(r.report, c.report) << r.output;
    EXPECT_EQ(LineEndsAfterTheLine(r.output), c.lineEnds) << r.output;
  }
}

}  // namespace
}  // namespace ravlo
