/*
 * Builds the text of a diagnostic and hands it to the host's writer; a failure report prefers a
 * noted cause over its own message and address.
 */
#include "console/diagnostics.h"

#include "platform/host_diagnostics.h"

namespace ravlo {

void ShowDiagnostic(const Text& what, const Text& why) {
  ShowDiagnostic(what + ": " + why);
}

void ShowDiagnostic(const Text& text) {
  HostWriteDiagnostic(text);
}

void ShowFailureDiagnostic(const char* message, const char* address) {
  Text what;
  Text why;
  // Taking the cause uses it up; true with an empty `what` means the failure was already told, so
  // nothing is written.
  if (!TakeFailureCause(what, why)) {
    ShowDiagnostic(Text("failure at address ") + address,
                   Text(message) + " (a step of the program itself; please report it)");
  } else if (!what.empty()) {
    ShowDiagnostic(what, why);
  }
}

}  // namespace ravlo
