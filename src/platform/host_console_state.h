// Standard output as a stream, shared inside the host layer by console output, the diagnostics
// placed after it and the test capture: what the stream is (terminal, journal, file or pipe),
// the bytes held back for it, and handing them over.
#pragma once

#include <memory>
#include <string>

#include "platform/host_codepage.h"
#include "platform/host_console_output.h"

namespace ravlo::console_output {

struct OutputState {
  bool ready = false;
  bool terminal = false;
  bool journal = false;  // the systemd journal: UTF-8 text, LF line ends, no colours
  // A terminal that takes escape sequences (TERM names one), and colours among them (NO_COLOR
  // unset or empty). Both false when standard output is not a terminal.
  bool escapes = false;
  bool colours = false;
  int width = 0;
  int column = 1;
  std::string* capture = nullptr;
  std::string pending;
  // The terminal form of each CP437 byte, made only for a terminal or the journal: the table
  // is 8 KiB, and a run whose output is a file or a pipe would touch its pages for nothing.
  std::unique_ptr<const CellShapes> shapes;
  // Journal only: the current line has begun with its priority (<6>), which every line of the
  // run carries, so that no text (a name holding a line break) chooses the priority of a line.
  bool linePrioritised = false;
  int foreground = 7;
  int background = 0;
  bool coloursSent = false;  // the terminal shows foreground/background
  bool coloured = false;     // the terminal is in colours of ours, not its own
  // Terminal only: what the current row shows since its line end (colours and shapes), and how
  // many cells that is, unwrapped: the prompt of a typed line, drawn again after a resize.
  std::string row;
  int rowCells = 0;
  bool failed = false;  // a write to standard output was refused: nothing more goes there
};

// Makes the shapes of the code set for a terminal or the journal.
void UseShapes(OutputState& out, const std::string& codeset);
// The one output state, taken from standard output on first use (terminal or not, width,
// shapes, the restore at exit).
OutputState& State();
// Hands what is pending to standard output, or to the capture.
void WritePending(OutputState& out);
// Standard output as it is: a terminal (its width, the shapes in the locale's code set), the
// journal, or neither.
void TakeStandardOutput(OutputState& out);
// Whether the descriptor is the stream that systemd names in JOURNAL_STREAM ("device:inode").
bool IsJournalStream(int fd);
// Whether the user's terminal takes escape sequences: TERM is set, not empty and not "dumb".
bool TermTakesEscapes();
// Whether the user asked for no colours: NO_COLOR set and not empty.
bool NoColourAsked();
// The character set of the user's locale (the locale loaded on first use).
const char* LocaleCodeset();
// The handler told when standard output refuses a write (HostSetOutputFailureHandler).
void SetFailureHandler(OutputFailureHandler handler);

}  // namespace ravlo::console_output
