// Standard input as a pipe: lines read byte by byte, and the test seam that feeds it bytes.
#include "platform/host_console_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "base/text.h"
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

// Waits until standard input has a byte (or its end); false when SIGINT came first.
bool WaitForInput(PipedInputBreak& breaks) {
  for (;;) {
    if (breaks.Noted()) return false;
    struct pollfd fd = {0, POLLIN, 0};
    const int ready = ppoll(&fd, 1, nullptr, breaks.WaitingMask());
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read will tell
  }
}

}  // namespace

bool HostInputIsTerminal() {
  return In().bytes == nullptr && isatty(0) == 1;
}

InputLineEnd HostReadInputLine(Text& line, int& error) {
  line.clear();
  error = 0;
  InputState& in = In();
  bool any = false;
  std::size_t length = 0;  // of the line, also what is dropped beyond kLongestTypedLine
  PipedInputBreak breaks;  // Ctrl-C meanwhile is the break
  for (;;) {
    char c;
    if (in.bytes != nullptr) {
      if (in.position >= in.bytes->size()) break;
      c = (*in.bytes)[in.position++];
    } else {
      if (!WaitForInput(breaks)) return InputLineEnd::Break;
      ssize_t n = read(0, &c, 1);
      // Non-blocking input that another reader emptied meanwhile: wait again.
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n < 0) {
        error = errno;
        return breaks.Noted() ? InputLineEnd::Break : InputLineEnd::Refused;
      }
      if (n == 0) break;
    }
    any = true;
    if (c == '\n') break;
    // An input that never ends a line (/dev/zero) would be read for ever.
    if (++length > kLongestReadText) return InputLineEnd::TooLong;
    if (line.size() < kLongestTypedLine + 1) line += c;  // one extra to tell a CR before the LF
  }
  // Ctrl-C as the input ended (the program writing into the pipe ended by the same key) is the
  // break too, not a line or the end of the input.
  if (in.bytes == nullptr && breaks.Noted()) return InputLineEnd::Break;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kLongestTypedLine) line.resize(kLongestTypedLine);
  return any ? InputLineEnd::Line : InputLineEnd::Exhausted;
}

void SetInputForTesting(const std::string* bytes) {
  In().bytes = bytes;
  In().position = 0;
}

}  // namespace ravlo
