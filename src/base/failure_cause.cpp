/*
 * Keeps one note of a failure's cause and one hint for the whole process; scoped objects replace
 * them and later put the earlier ones back, and taking the note clears it.
 */
#include "base/failure_cause.h"

namespace ravlo {

namespace {

struct NotedCause {
  bool noted = false;
  bool told = false;
  Text what;
  Text why;
};

NotedCause& Noted() {
  static NotedCause cause;
  return cause;
}

Text& Hint() {
  static Text hint;
  return hint;
}

}  // namespace

Text QuotedData(const Text& data) {
  // 200 characters pass unchanged; 201 come back as 203, dots included.
  if (data.size() <= kLongestQuotedText) return data;
  return data.substr(0, kLongestQuotedText) + "...";
}

void NoteFailureCause(const Text& what, const Text& why) {
  Noted() = {true, false, what, why};
}

void NoteFailureToldAlready() {
  Noted() = {true, true, Text(), Text()};
}

bool FailureCauseNoted() {
  return Noted().noted;
}

FailureCause::FailureCause(const Text& what, const Text& why)
    : hadCause_(Noted().noted), wasTold_(Noted().told), what_(Noted().what), why_(Noted().why) {
  NoteFailureCause(what, why);
}

// Overwrites whatever was noted meanwhile, so a cause must be taken while the object lives.
FailureCause::~FailureCause() {
  Noted() = {hadCause_, wasTold_, what_, why_};
}

FailureHint::FailureHint(const Text& hint) : previous_(Hint()) {
  Hint() = hint;
}

FailureHint::~FailureHint() {
  Hint() = previous_;
}

bool TakeFailureCause(Text& what, Text& why) {
  NotedCause cause = Noted();
  Noted() = NotedCause();
  what.clear();
  why.clear();
  if (!cause.noted) return false;
  if (cause.told) return true;
  what = cause.what;
  // The hint is joined now, not when the cause was noted, so its FailureHint must still be alive.
  why = Hint().empty() ? cause.why : cause.why + " (" + Hint() + ")";
  return true;
}

}  // namespace ravlo
