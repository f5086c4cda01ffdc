// Test seam of console output: a string takes the bytes instead of standard output.
#pragma once

#include <string>

namespace ravlo {

// With a sink, console output is appended to it instead of going to standard output;
// `asTerminal` selects the terminal form (SGR escapes, conversion to `codeset`), `asJournal` the
// journal's form. A null sink restores standard output.
void SetOutputCaptureForTesting(std::string* sink, bool asTerminal = false,
                                const std::string& codeset = "UTF-8", bool asJournal = false);

}  // namespace ravlo
