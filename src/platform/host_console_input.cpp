// Standard input as a pipe: lines read byte by byte, and the test seam that feeds it bytes.
#include "platform/host_console_input.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host_signals.h"

namespace ravlo {

namespace {

struct InputState {
  const std::string* bytes = nullptr;
  size_t position = 0;
};

InputState& In() {
  static InputState state;
  return state;
}

volatile sig_atomic_t gBreak = 0;

void NoteBreak(int) {
  gBreak = 1;
}

// While a piped question waits, SIGINT (Ctrl-C at the terminal the run was started from) is
// noted instead of ending the run, so that it is the same break as Ctrl-C typed at a question.
// It is kept blocked but while waiting, so that it cannot slip in between a look and a read. A
// SIGINT the parent told us to ignore stays ignored.
class BreakCatcher {
 public:
  BreakCatcher() {
    if (HostSignalIgnored(SIGINT)) return;
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &oldMask_);
    struct sigaction note = {};
    note.sa_handler = NoteBreak;
    sigemptyset(&note.sa_mask);
    sigaction(SIGINT, &note, &old_);
    gBreak = 0;
    active_ = true;
  }
  ~BreakCatcher() {
    if (!active_) return;
    sigaction(SIGINT, &old_, nullptr);
    sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  BreakCatcher(const BreakCatcher&) = delete;
  BreakCatcher& operator=(const BreakCatcher&) = delete;

  // Waits until standard input has a byte (or its end); false when SIGINT came first.
  bool WaitForInput() {
    for (;;) {
      if (gBreak) return false;
      struct pollfd fd = {0, POLLIN, 0};
      sigset_t waiting = oldMask_;
      sigdelset(&waiting, SIGINT);
      const int ready = ppoll(&fd, 1, nullptr, active_ ? &waiting : nullptr);
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return true;  // the read will tell
    }
  }

 private:
  bool active_ = false;
  struct sigaction old_ = {};
  sigset_t oldMask_ = {};
};

}  // namespace

bool HostInputIsTerminal() {
  return In().bytes == nullptr && isatty(0) == 1;
}

InputLineEnd HostReadInputLine(Text& line) {
  constexpr size_t kLongest = 255;  // the typed-line buffer; the rest of a longer line is dropped
  line.clear();
  InputState& in = In();
  bool any = false;
  BreakCatcher breaks;
  for (;;) {
    char c;
    if (in.bytes != nullptr) {
      if (in.position >= in.bytes->size()) break;
      c = (*in.bytes)[in.position++];
    } else {
      if (!breaks.WaitForInput()) return InputLineEnd::Break;
      ssize_t n = read(0, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    any = true;
    if (c == '\n') break;
    if (line.size() < kLongest + 1) line += c;  // one extra to tell a CR before the LF
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kLongest) line.resize(kLongest);
  return any ? InputLineEnd::Line : InputLineEnd::Exhausted;
}

void SetInputForTesting(const std::string* bytes) {
  In().bytes = bytes;
  In().position = 0;
}

}  // namespace ravlo
