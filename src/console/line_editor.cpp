// Placeholder until the raw-mode editor is built: a plain line read in cooked mode.
#include "console/line_editor.h"

#include <unistd.h>

namespace ravlo {

TypedLineEnd ReadTerminalLine(Text& line) {
  line.clear();
  char c;
  for (;;) {
    ssize_t n = read(0, &c, 1);
    if (n <= 0) return line.empty() ? TypedLineEnd::EndOfInput : TypedLineEnd::Enter;
    if (c == '\n') return TypedLineEnd::Enter;
    if (c != '\r' && line.size() < 255) line += c;
  }
}

}  // namespace ravlo
