// The test seam of console output: a string takes the bytes instead of standard output.
#include "platform/host_console_capture.h"

#include <string>

#include "platform/host_codepage.h"
#include "platform/host_console_state.h"

namespace ravlo {

void SetOutputCaptureForTesting(std::string* sink, bool asTerminal, const std::string& codeset,
                                bool asJournal) {
  console_output::OutputState& out = console_output::State();
  console_output::WritePending(out);
  out.capture = sink;
  out.journal = false;
  out.failed = false;
  out.foreground = 7;
  out.background = 0;
  out.coloursSent = false;
  out.coloured = false;
  out.column = 1;
  if (sink != nullptr) {
    out.terminal = asTerminal;
    out.journal = !asTerminal && asJournal;
    out.width = asTerminal ? 80 : 0;
    // A capture stands for a terminal that takes colours, whatever TERM and NO_COLOR say here.
    out.escapes = asTerminal;
    out.colours = asTerminal;
    if (asTerminal) UseShapes(out, codeset);
    if (out.journal) UseShapes(out, "UTF-8");
  } else {
    console_output::TakeStandardOutput(out);
  }
}

}  // namespace ravlo
