// What a failure about to be reported came from, in the sysop's words: noted by the step that
// fails, shown by the failure report on standard error as "ravlo: <what>: <why>".
#pragma once

#include <cstddef>

#include "base/text.h"

namespace ravlo {

// The most characters of one piece of data (a name or a value from the BBS's files, the command
// line, a command) that a diagnostic quotes: far beyond any real one, yet a field of 300 KB
// makes a line of a few hundred characters, not one of 300 KB.
inline constexpr std::size_t kLongestQuotedText = 200;
// `data` as a diagnostic quotes it: whole, or its first kLongestQuotedText characters and "...".
Text QuotedData(const Text& data);

// The cause of a failure about to be reported. A later note replaces an earlier one.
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

// Takes the noted cause, the hint joined to its why, and clears the note. False when none was
// noted; true with an empty `what` when it was told already.
bool TakeFailureCause(Text& what, Text& why);

}  // namespace ravlo
