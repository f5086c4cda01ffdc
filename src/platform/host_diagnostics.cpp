// The program's diagnostic lines on standard error, placed after what the console has shown.
#include "platform/host_diagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/host_codepage.h"
#include "platform/host_console_state.h"
#include "platform/host_io.h"

namespace ravlo {

namespace {

struct DiagnosticState {
  bool ready = false;
  bool shapesReady = false;
  CellShapes shapes;          // each code page 437 byte in the locale's character set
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

// The text of a diagnostic (code page 437, as all text of the program) in the locale's character
// set, whatever standard error is: a control byte (C0 and 127) and a character the locale
// cannot show (under the C locale every byte above 127, the C1 controls 0x80-0x9F among them)
// as \xNN, so that nothing read from a file acts on a terminal or splits a journal line. No
// byte above 127 stands for an ASCII character in code page 437: a shape of one ASCII byte for
// one of them is the stand-in of a character the code set lacks.
void AppendShown(const std::string& text, const CellShapes& shapes, std::string& bytes) {
  for (unsigned char c : text) {
    const std::string& shape = shapes[c];
    if (c >= 32 && c < 127) {
      bytes += static_cast<char>(c);
    } else if (c >= 128 && !shape.empty() && static_cast<unsigned char>(shape[0]) >= 128) {
      bytes += shape;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      bytes += escaped;
    }
  }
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
  if (!diag.shapesReady) {
    diag.shapesReady = true;
    diag.shapes = ShapesInCodeset(console_output::LocaleCodeset());
  }
  const bool captured = diag.capture != nullptr;
  const bool journal = captured ? diag.captureAsJournal : diag.journal;
  const bool sameScreen = captured ? diag.captureAsSameTerminal : diag.sameTerminal;
  // What the screen showed comes first, also where both streams go to one file or pipe; on a
  // terminal the colours in force stay for the line.
  console_output::WritePending(out);
  std::string bytes;
  // On the screen the line stands on a line of its own, below a question or a partial line;
  // in the journal stream that standard output shares, a partial line ends first, so that the
  // diagnostic has a line, and its priority, of its own.
  const bool sameJournal = journal && out.journal && out.capture == nullptr && !captured;
  if ((sameScreen || sameJournal) && out.column != 1) bytes += sameScreen ? "\r\n" : "\n";
  if (journal) bytes += "<4>";
  AppendShown(line, diag.shapes, bytes);
  bytes += sameScreen ? "\r\n" : "\n";
  if (sameScreen || sameJournal) out.column = 1;
  if (sameJournal) out.linePrioritised = false;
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
