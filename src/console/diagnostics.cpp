#include "console/diagnostics.h"

#include "platform/host_console.h"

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

void ShowDiagnostic(const Text& what, const Text& why) {
  ShowDiagnostic(what + ": " + why);
}

void ShowDiagnostic(const Text& text) {
  HostWriteDiagnostic("ravlo: " + text);
}

void NoteFailureCause(const Text& what, const Text& why) {
  Noted() = {true, false, what, why};
}

void NoteFailureToldAlready() {
  Noted() = NotedCause();
  Noted().noted = true;
  Noted().told = true;
}

bool FailureCauseNoted() {
  return Noted().noted;
}

FailureCause::FailureCause(const Text& what, const Text& why)
    : hadCause_(Noted().noted), wasTold_(Noted().told), what_(Noted().what), why_(Noted().why) {
  NoteFailureCause(what, why);
}

FailureCause::~FailureCause() {
  Noted() = {hadCause_, wasTold_, what_, why_};
}

FailureHint::FailureHint(const Text& hint) : previous_(Hint()) {
  Hint() = hint;
}

FailureHint::~FailureHint() {
  Hint() = previous_;
}

void ShowFailureDiagnostic(const char* message, const char* address) {
  NotedCause& cause = Noted();
  if (cause.told) {
    // Said already.
  } else if (cause.noted) {
    ShowDiagnostic(cause.what, Hint().empty() ? cause.why : cause.why + " (" + Hint() + ")");
  } else {
    ShowDiagnostic(Text("failure at address ") + address,
                   Text(message) + " (a step of the program itself; please report it)");
  }
  cause = NotedCause();
}

}  // namespace ravlo
