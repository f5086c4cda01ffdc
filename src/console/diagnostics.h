// The program's own diagnostics on standard error: one line each, "ravlo: <what>: <why>", for a
// run that does not end cleanly. They never replace or change a line of standard output.
#pragma once

#include "base/text.h"

namespace ravlo {

// Writes "ravlo: <what>: <why>" now (after whatever the screen has pending).
void ShowDiagnostic(const Text& what, const Text& why);
// Writes "ravlo: <text>", the text already holding "<what>: <why>".
void ShowDiagnostic(const Text& text);

// The cause of a failure about to be reported: the failure report writes it as its diagnostic.
// A later note replaces an earlier one.
void NoteFailureCause(const Text& what, const Text& why);

// The cause has been told already, on a line of its own: the failure report adds none.
void NoteFailureToldAlready();
// Whether a cause (or that it was told) has been noted.
bool FailureCauseNoted();

// Notes a cause for the steps run while it lives (a text operation that fails on what a file
// held, say), and puts back the cause noted before it when they have passed.
class FailureCause {
 public:
  FailureCause(const Text& what, const Text& why);
  ~FailureCause();
  FailureCause(const FailureCause&) = delete;
  FailureCause& operator=(const FailureCause&) = delete;

 private:
  bool hadCause_;
  bool wasTold_;
  Text what_;
  Text why_;
};

// What a failure inside the steps run while it lives means here, added in parentheses to the
// noted cause ("the settings file is read from the current directory"). Replaces an outer
// hint for that time.
class FailureHint {
 public:
  explicit FailureHint(const Text& hint);
  ~FailureHint();
  FailureHint(const FailureHint&) = delete;
  FailureHint& operator=(const FailureHint&) = delete;

 private:
  Text previous_;
};

// The diagnostic of a failure report: the noted cause, or, for a failure that nothing explains
// (a fault of the program), its message and address. Clears the note.
void ShowFailureDiagnostic(const char* message, const char* address);

}  // namespace ravlo
