// Standard error: the program's diagnostic lines, placed after what the console has shown, and
// the console line that standard output could no longer take.
#pragma once

#include <string>

#include "base/text.h"

namespace ravlo {

// One diagnostic line on standard error, "ravlo: " and the text (given without a line end, as
// "<what>: <why>"), so every diagnostic carries the program's name the same way. Whatever is
// pending on standard output is written first. Control bytes are shown as \xNN. When standard
// error is the journal the line carries the warning priority <4>; when it is the terminal of
// standard output the line starts on a line of its own and the console goes on below it.
void HostWriteDiagnostic(const std::string& line);

// A console line that standard output refused (the failure report), written as it is to
// standard error with an LF: no "ravlo: ", no escaping, no priority, nothing of the console's
// pending output before it.
void HostWriteConsoleLineToStandardError(const Text& line);

// Test seam. With a sink, diagnostics are appended to it as they would go to standard error
// that is the journal, or the same terminal as standard output. A null sink restores standard
// error.
void SetDiagnosticCaptureForTesting(std::string* sink, bool asJournal = false,
                                    bool asSameTerminal = false);

}  // namespace ravlo
