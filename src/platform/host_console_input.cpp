// Standard input as a pipe: lines read byte by byte, and the test seam that feeds it bytes.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host_console.h"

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

}  // namespace

bool HostInputIsTerminal() {
  return In().bytes == nullptr && isatty(0) == 1;
}

bool HostReadInputLine(Text& line) {
  constexpr size_t kLongest = 255;  // the typed-line buffer; the rest of a longer line is dropped
  line.clear();
  InputState& in = In();
  bool any = false;
  for (;;) {
    char c;
    if (in.bytes != nullptr) {
      if (in.position >= in.bytes->size()) break;
      c = (*in.bytes)[in.position++];
    } else {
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
  return any;
}

void SetInputForTesting(const std::string* bytes) {
  In().bytes = bytes;
  In().position = 0;
}

}  // namespace ravlo
