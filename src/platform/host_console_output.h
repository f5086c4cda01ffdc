// Console output on Linux: standard output as a colour terminal (ANSI SGR, the locale's code
// set), as the systemd journal, or as plain CP437 bytes for files and pipes. Standard input is
// host_console_input.h, standard error host_diagnostics.h, the test capture
// host_console_capture.h.
#pragma once

#include <string>

#include "base/text.h"

namespace ravlo {

// Whether standard output is a terminal (fixed for the run; the test capture says what it
// stands for). The one answer for every part of the program.
bool HostOutputIsTerminal();
// Whether standard output is the systemd journal (JOURNAL_STREAM names its device and inode):
// text then goes out as UTF-8 with LF line ends and no colours.
bool HostOutputIsJournal();

// Whether standard output is a terminal that is given colours: not when NO_COLOR is set and not
// empty, nor when TERM is "dumb" or unset (fixed for the run).
bool HostOutputTakesColours();
// Whether the user's terminal takes escape sequences (cursor moves, clearing, colours): not when
// TERM is "dumb", empty or unset. The line editor then draws with backspaces and spaces alone.
bool HostTerminalTakesEscapes();

// The column (1-based) where the next character goes, counted since the last line end.
int HostCursorColumn();

// Printable CP437 characters (the caller acts on control characters 7, 9-13 itself). On a
// terminal they are shown as the same shapes in the locale's code set, in the current colours;
// redirected they go out unchanged.
void HostWriteCells(const Text& cp437);
// The terminal form of code page 437 text: the shapes HostWriteCells shows, in the locale's code
// set, for a caller that draws on the terminal itself (the line editor). Nothing is written and
// the column does not move.
std::string HostDisplayForm(const Text& cp437);
// One line end: CR LF in both cases.
void HostWriteLineEnd();
// One line end as LF alone wherever the output goes: for words meant for scripts (the version),
// which are not the console's text.
void HostWriteLfLineEnd();
// Terminal only (redirected output gets nothing): the bell, cursor home, clear and home; a
// terminal that takes no escape sequences (TERM dumb or unset) gets only the bell.
void HostBell();
void HostHomeCursor();
void HostClearScreen();
// The colours for everything written afterwards; sent to the terminal when text follows.
void HostSetColours(int foreground, int background);

// Writes out what is pending. With `resetColours` a terminal given colours also gets SGR 0, so that
// a command run afterwards, or the shell after the program, starts in its own colours; the
// program's colours are sent again before its next text.
void HostFlushOutput(bool resetColours);

// Called when standard output refuses a write (other than EPIPE, which ends the run by
// SIGPIPE), with the errno; from then on nothing more is written there. The handler is expected
// to end the run.
using OutputFailureHandler = void (*)(int error);
void HostSetOutputFailureHandler(OutputFailureHandler handler);
// Whether standard output has refused a write.
bool HostOutputFailed();
// Terminal output only (else empty, 0 cells): what the current row shows since the last line
// end, in the terminal's bytes with its colours, and its width in cells (not wrapped), so that
// a typed line's prompt can be drawn again.
std::string HostCurrentRow(int& cells);

}  // namespace ravlo
