// The program's diagnostic lines on standard error, placed after what the console has shown.
#include "platform/host_diagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/host_console_state.h"
#include "platform/host_io.h"

namespace ravlo {

namespace {

struct DiagnosticState {
  bool ready = false;
  bool journal = false;       // standard error is the journal: lines carry a priority
  bool sameTerminal = false;  // standard error shows on the terminal of standard output
  std::string* capture = nullptr;
  bool captureAsJournal = false;
  bool captureAsSameTerminal = false;
};

DiagnosticState& Diag() {
  static DiagnosticState state;
  return state;
}

// Whether two descriptors are the same terminal device.
bool SameTerminal(int a, int b) {
  if (isatty(a) != 1 || isatty(b) != 1) return false;
  struct stat first, second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

}  // namespace

void HostWriteDiagnostic(const std::string& text) {
  const std::string line = "ravlo: " + text;
  console_output::OutputState& out = console_output::State();
  DiagnosticState& diag = Diag();
  if (!diag.ready) {
    diag.ready = true;
    diag.journal = console_output::IsJournalStream(2);
    diag.sameTerminal = out.terminal && SameTerminal(1, 2);
  }
  const bool captured = diag.capture != nullptr;
  const bool journal = captured ? diag.captureAsJournal : diag.journal;
  const bool sameScreen = captured ? diag.captureAsSameTerminal : diag.sameTerminal;
  // What the screen showed comes first, also where both streams go to one file or pipe; on a
  // terminal the colours in force stay for the line.
  console_output::WritePending(out);
  std::string bytes = journal ? "<4>" : "";
  // On the screen the line stands on a line of its own, below a question or a partial line.
  if (sameScreen && out.column != 1) bytes += "\r\n";
  for (unsigned char c : line) {
    // A name read from a file must not act on the terminal or split the journal's line.
    if (c < 32 || c == 127) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      bytes += escaped;
    } else {
      bytes += static_cast<char>(c);
    }
  }
  bytes += sameScreen ? "\r\n" : "\n";
  if (sameScreen) out.column = 1;
  if (captured) {
    diag.capture->append(bytes);
  } else {
    // Nowhere to tell it: the run goes on as it would have.
    WriteAllBytes(2, bytes);
  }
}

void HostWriteConsoleLineToStandardError(const Text& line) {
  const std::string bytes = line + "\n";
  [[maybe_unused]] const int ignored = WriteAllBytes(2, bytes);
}

void SetDiagnosticCaptureForTesting(std::string* sink, bool asJournal, bool asSameTerminal) {
  DiagnosticState& diag = Diag();
  diag.capture = sink;
  diag.captureAsJournal = asJournal;
  diag.captureAsSameTerminal = asSameTerminal;
}

}  // namespace ravlo
