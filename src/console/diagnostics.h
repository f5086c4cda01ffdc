// The program's own diagnostics on standard error: one line each, "ravlo: <what>: <why>", for a
// run that does not end cleanly. They never replace or change a line of standard output.
#pragma once

#include "base/failure_cause.h"
#include "base/text.h"

namespace ravlo {

// Writes "ravlo: <what>: <why>" now (after whatever the screen has pending).
void ShowDiagnostic(const Text& what, const Text& why);
// Writes "ravlo: <text>", the text already holding "<what>: <why>".
void ShowDiagnostic(const Text& text);

// The diagnostic of a failure report: the noted cause, or, for a failure that nothing explains
// (a fault of the program), its message and address. Clears the note.
void ShowFailureDiagnostic(const char* message, const char* address);

}  // namespace ravlo
