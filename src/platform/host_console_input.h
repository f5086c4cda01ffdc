// Standard input as a pipe: lines read byte by byte, so that a command run later sees the rest.
#pragma once

#include <string>

#include "base/text.h"

namespace ravlo {

// Whether standard input is a terminal (and not the test seam's bytes).
bool HostInputIsTerminal();

// How reading a piped line ended: a line (perhaps the last, without its LF), no byte left,
// SIGINT while the line was waited for, more than kLongestReadText bytes without an LF (such as
// /dev/zero), or standard input refused to be read (a directory: EISDIR).
enum class InputLineEnd { Line, Exhausted, Break, TooLong, Refused };

// The next line of piped standard input: up to LF, a CR before the LF dropped; `error` is the
// errno of a refusal (0 otherwise). Reads byte by byte so that a command run later sees the rest
// of the input.
InputLineEnd HostReadInputLine(Text& line, int& error);

// Test seam. With bytes, standard input is taken as these piped bytes (read from the start);
// null restores standard input.
void SetInputForTesting(const std::string* bytes);

}  // namespace ravlo
