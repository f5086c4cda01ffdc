// Standard input as a pipe: lines read byte by byte, so that a command run later sees the rest.
#pragma once

#include <string>

#include "base/text.h"

namespace ravlo {

// Whether standard input is a terminal (and not the test seam's bytes).
bool HostInputIsTerminal();

// How reading a piped line ended: a line (perhaps the last, without its LF), no byte left, or
// SIGINT while the line was waited for.
enum class InputLineEnd { Line, Exhausted, Break };

// The next line of piped standard input: up to LF, a CR before the LF dropped. Reads byte by
// byte so that a command run later sees the rest of the input.
InputLineEnd HostReadInputLine(Text& line);

// Test seam. With bytes, standard input is taken as these piped bytes (read from the start);
// null restores standard input.
void SetInputForTesting(const std::string* bytes);

}  // namespace ravlo
