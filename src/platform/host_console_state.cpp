// Standard output as a stream: what it is, the bytes held back for it, and what happens when it
// refuses them.
#include "platform/host_console_state.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string_view>

#include "platform/host_codepage.h"
#include "platform/host_console_output.h"
#include "platform/host_io.h"
#include "platform/host_raw_terminal.h"
#include "platform/host_signals.h"

namespace ravlo::console_output {

namespace {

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
  if (error == EPIPE) HostRaiseBrokenPipe();
  if (FailureHandler() != nullptr) FailureHandler()(error);
}

void ResetAtExit() {
  OutputState& out = Out();
  if (out.capture == nullptr) HostFlushOutput(true);
}

int StandardOutputWidth() {
  winsize size{};
  return ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

}  // namespace

void SetFailureHandler(OutputFailureHandler handler) {
  FailureHandler() = handler;
}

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

// Loaded only once asked for: a run whose output is not a terminal never needs it, and loading
// it is a good part of a short run's start.
const char* LocaleCodeset() {
  [[maybe_unused]] static const bool loaded = [] {
    std::setlocale(LC_CTYPE, "");
    return true;
  }();
  return nl_langinfo(CODESET);
}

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

bool TermTakesEscapes() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

bool NoColourAsked() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

void TakeStandardOutput(OutputState& out) {
  out.terminal = isatty(1) == 1;
  out.escapes = out.terminal && TermTakesEscapes();
  out.colours = out.escapes && !NoColourAsked();
  out.journal = !out.terminal && IsJournalStream(1);
  out.width = out.terminal ? StandardOutputWidth() : 0;
  if (out.journal) UseShapes(out, "UTF-8");
  if (out.terminal) UseShapes(out, LocaleCodeset());
}

// Out of line: the table is built in a frame of its own, so that a run without a terminal
// never reaches that much stack.
[[gnu::noinline]] void UseShapes(OutputState& out, const std::string& codeset) {
  out.shapes = std::make_unique<const CellShapes>(ShapesInCodeset(codeset));
}

OutputState& State() {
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

}  // namespace ravlo::console_output
