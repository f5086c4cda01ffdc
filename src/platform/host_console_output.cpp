// Console output on Linux: a colour terminal (ANSI SGR, the locale's code set) or plain CP437
// bytes for files and pipes, held back in one buffer until a line end or a flush.
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "platform/host_codepage.h"
#include "platform/host_console.h"
#include "platform/host_console_state.h"
#include "platform/host_io.h"
#include "platform/host_raw_terminal.h"

namespace ravlo {

namespace console_output {

namespace {

// PC palette index 0-7 to the ANSI colour of the same look.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

OutputState& Out() {
  static OutputState state;
  return state;
}

OutputFailureHandler& FailureHandler() {
  static OutputFailureHandler handler = nullptr;
  return handler;
}

// Console lines that cannot be written are lost lines, never a successful run. A reader that went
// away ends the run by SIGPIPE, as it ends any pipeline, even where the signal was ignored; any
// other refusal goes to the handler (the run's failure report), and nothing more is written to
// standard output.
void OutputRefused(OutputState& out, int error) {
  out.failed = true;
  out.pending.clear();
  if (error == EPIPE) {
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
  }
  if (FailureHandler() != nullptr) FailureHandler()(error);
}

}  // namespace

void WritePending(OutputState& out) {
  if (out.pending.empty()) return;
  if (out.failed) {
    out.pending.clear();
    return;
  }
  if (out.capture != nullptr) {
    out.capture->append(out.pending);
  } else if (const int error = WriteAllBytes(1, out.pending); error != 0) {
    OutputRefused(out, error);
    return;
  }
  out.pending.clear();
}

namespace {

// Output is held back until a flush (on a terminal, a line end), except in a test capture, which
// sees every byte at once.
void Settle(OutputState& out) {
  if (out.capture != nullptr || out.pending.size() >= 65536) WritePending(out);
}

void ResetAtExit() {
  OutputState& out = Out();
  if (out.capture == nullptr) HostFlushOutput(true);
}

// The character set of the user's locale, loaded only once asked for: a run whose output is
// not a terminal never needs it, and loading it is a good part of a short run's start.
const char* LocaleCodeset() {
  [[maybe_unused]] static const bool loaded = [] {
    std::setlocale(LC_CTYPE, "");
    return true;
  }();
  return nl_langinfo(CODESET);
}

int StandardOutputWidth() {
  winsize size{};
  return ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

}  // namespace

bool IsJournalStream(int fd) {
  const char* value = std::getenv("JOURNAL_STREAM");
  if (value == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long device = std::strtoull(value, &end, 10);
  if (end == value || *end != ':' || errno != 0) return false;
  const char* inodeText = end + 1;
  const unsigned long long inode = std::strtoull(inodeText, &end, 10);
  if (end == inodeText || *end != '\0' || errno != 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  return static_cast<unsigned long long>(info.st_dev) == device &&
         static_cast<unsigned long long>(info.st_ino) == inode;
}

void TakeStandardOutput(OutputState& out) {
  out.terminal = isatty(1) == 1;
  out.journal = !out.terminal && IsJournalStream(1);
  out.width = out.terminal ? StandardOutputWidth() : 0;
  if (out.journal) out.shapes = ShapesInCodeset("UTF-8");
  if (out.terminal) out.shapes = ShapesInCodeset(LocaleCodeset());
}

OutputState& Ready() {
  OutputState& out = Out();
  if (!out.ready) {
    out.ready = true;
    TakeStandardOutput(out);
    // A signal that ends the run puts the terminal's colours (and keyboard settings) back.
    if (out.terminal) InstallTerminalRestore();
    std::atexit(ResetAtExit);
  }
  return out;
}

namespace {

std::string ColoursSgr(const OutputState& out) {
  int shown = out.foreground % 16;
  std::string sgr = "\x1b[0;";
  if (out.foreground >= 16) sgr += "5;";
  sgr += std::to_string((shown >= 8 ? 90 : 30) + kAnsiOfPc[shown % 8]);
  sgr += ";" + std::to_string(40 + kAnsiOfPc[out.background % 8]) + "m";
  return sgr;
}

void SendColours(OutputState& out) {
  if (!out.terminal || out.coloursSent) return;
  out.pending += ColoursSgr(out);
  out.coloursSent = true;
  out.coloured = true;
}

void Advance(OutputState& out) {
  ++out.column;
  if (out.width > 0 && out.column > out.width) out.column = 1;
}

}  // namespace

}  // namespace console_output

using console_output::Advance;
using console_output::LocaleCodeset;
using console_output::OutputState;
using console_output::Ready;
using console_output::SendColours;
using console_output::Settle;
using console_output::WritePending;

void HostSetOutputFailureHandler(OutputFailureHandler handler) {
  console_output::FailureHandler() = handler;
}

bool HostOutputFailed() {
  return console_output::Ready().failed;
}

void HostWriteDiagnosticLine(const Text& line) {
  const std::string bytes = line + "\n";
  [[maybe_unused]] const int ignored = WriteAllBytes(2, bytes);
}

std::string HostCurrentRow(int& cells) {
  OutputState& out = Ready();
  cells = out.terminal ? out.rowCells : 0;
  return out.terminal ? out.row : std::string();
}

bool HostOutputIsTerminal() {
  return Ready().terminal;
}

bool HostOutputIsJournal() {
  return Ready().journal;
}

int HostCursorColumn() {
  return Ready().column;
}

void HostWriteCells(const Text& cp437) {
  OutputState& out = Ready();
  if (cp437.empty()) return;
  if (out.terminal || out.journal) {
    // A row drawn again starts in the colours its first cell had.
    if (out.terminal && out.row.empty() && out.coloursSent)
      out.row = console_output::ColoursSgr(out);
    const size_t start = out.pending.size();
    SendColours(out);
    for (unsigned char c : cp437) {
      out.pending += out.shapes[c];
      Advance(out);
    }
    out.row.append(out.pending, start, std::string::npos);
    out.rowCells += static_cast<int>(cp437.size());
  } else {
    out.pending += cp437;
    for (size_t i = 0; i < cp437.size(); ++i) Advance(out);
  }
  Settle(out);
}

std::string HostDisplayForm(const Text& cp437) {
  OutputState& out = Ready();
  // Output redirected while typing at a terminal: the shapes of the locale all the same.
  static const CellShapes kLocaleShapes = ShapesInCodeset(LocaleCodeset());
  const CellShapes& shapes = out.terminal ? out.shapes : kLocaleShapes;
  std::string display;
  for (unsigned char c : cp437) display += shapes[c];
  return display;
}

void HostWriteLineEnd() {
  OutputState& out = Ready();
  // The journal splits its text at LF and would keep the CR as a stray byte of every line.
  out.pending += out.journal ? "\n" : "\r\n";
  out.column = 1;
  out.row.clear();
  out.rowCells = 0;
  // On a terminal each finished line shows at once, as the sysop watches the run; files and
  // pipes keep the large blocks.
  if (out.terminal) {
    WritePending(out);
  } else {
    Settle(out);
  }
}

void HostBell() {
  OutputState& out = Ready();
  if (out.terminal) out.pending += '\a';
  Settle(out);
}

void HostHomeCursor() {
  OutputState& out = Ready();
  if (out.terminal) out.pending += "\x1b[H";
  out.column = 1;
  out.row.clear();
  out.rowCells = 0;
  Settle(out);
}

void HostClearScreen() {
  OutputState& out = Ready();
  if (out.terminal) {
    SendColours(out);  // the cleared cells take the current background
    out.pending += "\x1b[2J\x1b[H";
  }
  out.column = 1;
  out.row.clear();
  out.rowCells = 0;
  Settle(out);
}

void HostSetColours(int foreground, int background) {
  OutputState& out = Ready();
  if (foreground == out.foreground && background == out.background) return;
  out.foreground = foreground;
  out.background = background;
  out.coloursSent = false;
}

void HostFlushOutput(bool resetColours) {
  OutputState& out = Ready();
  if (resetColours && out.terminal && out.coloured) {
    out.pending += "\x1b[0m";
    out.coloursSent = false;
    out.coloured = false;
  }
  WritePending(out);
}

}  // namespace ravlo
