// Reading one typed line at the terminal.
#pragma once

#include "base/text.h"

namespace ravlo {

enum class TypedLineEnd { Enter, Break, EndOfInput };

// Reads one line from a terminal on standard input, echoing at the cursor, and returns how it
// ended. The line is at most 255 characters of code page 437.
TypedLineEnd ReadTerminalLine(Text& line);

}  // namespace ravlo
