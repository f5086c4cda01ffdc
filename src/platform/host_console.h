// The Linux side of the console: standard output as a colour terminal (ANSI SGR, the locale's
// code set) or as plain CP437 bytes, standard input as a pipe, and the key wait.
#pragma once

#include <string>

#include "base/text.h"

namespace ravlo {

// Whether standard output / standard input are terminals (fixed for the run).
bool HostOutputIsTerminal();
bool HostInputIsTerminal();
// Whether standard output is the systemd journal (JOURNAL_STREAM names its device and inode):
// text then goes out as UTF-8 with LF line ends and no colours.
bool HostOutputIsJournal();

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
// Terminal only (redirected output gets nothing): the bell, cursor home, clear and home.
void HostBell();
void HostHomeCursor();
void HostClearScreen();
// The colours for everything written afterwards; sent to the terminal when text follows.
void HostSetColours(int foreground, int background);

// Writes out what is pending. With `resetColours` the terminal is also given SGR 0, so that
// a command run afterwards, or the shell after the program, starts in its own colours; the
// program's colours are sent again before its next text.
void HostFlushOutput(bool resetColours);

// How reading a piped line ended: a line (perhaps the last, without its LF), no byte left, or
// SIGINT while the line was waited for.
enum class InputLineEnd { Line, Exhausted, Break };

// The next line of piped standard input: up to LF, a CR before the LF dropped. Reads byte by
// byte so that a command run later sees the rest of the input.
InputLineEnd HostReadInputLine(Text& line);

// One diagnostic line on standard error, "ravlo: " and the text (given without a line end, as
// "<what>: <why>"), so every diagnostic carries the program's name the same way. Whatever is
// pending on standard output is written first. Control bytes are shown as \xNN. When standard
// error is the journal the line carries the warning priority <4>; when it is the terminal of
// standard output the line starts on a line of its own and the console goes on below it.
void HostWriteDiagnostic(const std::string& line);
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
// One line on standard error, for what can no longer be shown on standard output.
void HostWriteDiagnosticLine(const Text& line);

// Test seam. With a sink, console output is appended to it instead of going to standard
// output; `asTerminal` selects the terminal form (SGR escapes, conversion to `codeset`),
// `asJournal` the journal's form. A null sink restores standard output.
void SetOutputCaptureForTesting(std::string* sink, bool asTerminal = false,
                                const std::string& codeset = "UTF-8", bool asJournal = false);
// With a sink, diagnostics are appended to it as they would go to standard error that is the
// journal, or the same terminal as standard output. A null sink restores standard error.
void SetDiagnosticCaptureForTesting(std::string* sink, bool asJournal = false,
                                    bool asSameTerminal = false);
// With bytes, standard input is taken as these piped bytes (read from the start); null
// restores standard input.
void SetInputForTesting(const std::string* bytes);

}  // namespace ravlo
