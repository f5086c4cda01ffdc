// Console output on Linux: a colour terminal (ANSI SGR, the locale's code set) or plain CP437
// bytes for files and pipes, held back in one buffer until a line end or a flush.
#include "platform/host_console_output.h"

#include <string>

#include "platform/host_codepage.h"
#include "platform/host_console_state.h"

namespace ravlo {

namespace console_output {

namespace {

// PC palette index 0-7 to the ANSI colour of the same look.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Output is held back until a flush (on a terminal, a line end), except in a test capture, which
// sees every byte at once.
void Settle(OutputState& out) {
  if (out.capture != nullptr || out.pending.size() >= 65536) WritePending(out);
}

std::string ColoursSgr(const OutputState& out) {
  int shown = out.foreground % 16;
  std::string sgr = "\x1b[0;";
  if (out.foreground >= 16) sgr += "5;";
  sgr += std::to_string((shown >= 8 ? 90 : 30) + kAnsiOfPc[shown % 8]);
  sgr += ";" + std::to_string(40 + kAnsiOfPc[out.background % 8]) + "m";
  return sgr;
}

void SendColours(OutputState& out) {
  if (!out.colours || out.coloursSent) return;
  out.pending += ColoursSgr(out);
  out.coloursSent = true;
  out.coloured = true;
}

// The journal's line begins with the program's own priority.
void Prioritise(OutputState& out) {
  if (!out.journal || out.linePrioritised) return;
  out.pending += "<6>";
  out.linePrioritised = true;
}

void Advance(OutputState& out) {
  ++out.column;
  if (out.width > 0 && out.column > out.width) out.column = 1;
}

}  // namespace

}  // namespace console_output

using console_output::Advance;
using console_output::LocaleCodeset;
using console_output::OutputState;
using console_output::Prioritise;
using console_output::SendColours;
using console_output::Settle;
using console_output::State;
using console_output::WritePending;

void HostSetOutputFailureHandler(OutputFailureHandler handler) {
  console_output::SetFailureHandler(handler);
}

bool HostOutputFailed() {
  return State().failed;
}

std::string HostCurrentRow(int& cells) {
  OutputState& out = State();
  cells = out.terminal ? out.rowCells : 0;
  return out.terminal ? out.row : std::string();
}

bool HostOutputIsTerminal() {
  return State().terminal;
}

bool HostOutputIsJournal() {
  return State().journal;
}

bool HostOutputTakesColours() {
  return State().colours;
}

bool HostTerminalTakesEscapes() {
  return console_output::TermTakesEscapes();
}

int HostCursorColumn() {
  return State().column;
}

void HostWriteCells(const Text& cp437) {
  OutputState& out = State();
  if (cp437.empty()) return;
  if (out.terminal || out.journal) {
    // A row drawn again starts in the colours its first cell had.
    if (out.colours && out.row.empty() && out.coloursSent)
      out.row = console_output::ColoursSgr(out);
    Prioritise(out);
    const size_t start = out.pending.size();
    SendColours(out);
    for (unsigned char c : cp437) {
      out.pending += (*out.shapes)[c];
      Advance(out);
    }
    out.row.append(out.pending, start, std::string::npos);
    out.rowCells += static_cast<int>(cp437.size());
  } else {
    out.pending += cp437;
    for (size_t i = 0; i < cp437.size(); ++i) Advance(out);
  }
  Settle(out);
}

std::string HostDisplayForm(const Text& cp437) {
  OutputState& out = State();
  // Output redirected while typing at a terminal: the shapes of the locale all the same.
  static const CellShapes kLocaleShapes = ShapesInCodeset(LocaleCodeset());
  const CellShapes& shapes = out.terminal ? *out.shapes : kLocaleShapes;
  std::string display;
  for (unsigned char c : cp437) display += shapes[c];
  return display;
}

namespace console_output {
namespace {

void EndLine(OutputState& out, const char* lineEnd) {
  Prioritise(out);
  out.pending += lineEnd;
  out.linePrioritised = false;
  out.column = 1;
  out.row.clear();
  out.rowCells = 0;
  // On a terminal each finished line shows at once, as the sysop watches the run; files and
  // pipes keep the large blocks.
  if (out.terminal) {
    WritePending(out);
  } else {
    Settle(out);
  }
}

}  // namespace
}  // namespace console_output

void HostWriteLineEnd() {
  OutputState& out = State();
  // The journal splits its text at LF and would keep the CR as a stray byte of every line.
  console_output::EndLine(out, out.journal ? "\n" : "\r\n");
}

void HostWriteLfLineEnd() {
  console_output::EndLine(State(), "\n");
}

void HostBell() {
  OutputState& out = State();
  if (out.terminal) out.pending += '\a';
  Settle(out);
}

void HostHomeCursor() {
  OutputState& out = State();
  if (out.escapes) out.pending += "\x1b[H";
  out.column = 1;
  out.row.clear();
  out.rowCells = 0;
  Settle(out);
}

void HostClearScreen() {
  OutputState& out = State();
  if (out.escapes) {
    SendColours(out);  // the cleared cells take the current background
    out.pending += "\x1b[2J\x1b[H";
  }
  out.column = 1;
  out.row.clear();
  out.rowCells = 0;
  Settle(out);
}

void HostSetColours(int foreground, int background) {
  OutputState& out = State();
  if (foreground == out.foreground && background == out.background) return;
  out.foreground = foreground;
  out.background = background;
  out.coloursSent = false;
}

void HostFlushOutput(bool resetColours) {
  OutputState& out = State();
  if (resetColours && out.terminal && out.coloured) {
    out.pending += "\x1b[0m";
    out.coloursSent = false;
    out.coloured = false;
  }
  WritePending(out);
}

}  // namespace ravlo
