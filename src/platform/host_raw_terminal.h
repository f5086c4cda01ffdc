// The keyboard side of a terminal on standard input: raw mode, reading keys with a timeout,
// and putting the terminal back however the run ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ravlo {

// Raw mode on standard input for as long as the guard lives: no echo, no line editing, no
// signals from the keyboard (Ctrl-C arrives as a byte), no output translation. Nested guards
// share the outermost one's saved settings. The settings are also put back at process exit and
// on SIGTERM, SIGHUP and SIGINT (see InstallTerminalRestore).
class RawTerminalMode {
 public:
  RawTerminalMode();
  ~RawTerminalMode();
  RawTerminalMode(const RawTerminalMode&) = delete;
  RawTerminalMode& operator=(const RawTerminalMode&) = delete;

 private:
  bool active_ = false;
};

// Makes SIGTSTP give the terminal its settings back while the job is stopped, SIGCONT put raw
// mode back, and both (with SIGWINCH) ask for a redraw (TakeTerminalChange). Has the signals
// that end the run (host_signals.h: SIGTERM, SIGHUP, SIGINT) put the terminal settings back and
// reset the colours (SGR 0) before the process ends by them. Also registers the same restoring
// of the settings at exit. Safe to call more than once.
void InstallTerminalRestore();

// Reads what standard input has, at most `size` bytes, waiting at most `timeoutMs` milliseconds
// (negative: without limit). Returns the count, 0 when the time ran out, -1 at end of input or
// on an error, kTerminalChanged when the job was continued after a stop or the terminal was
// resized (see TakeTerminalChange) before anything was read.
inline constexpr int kTerminalChanged = -2;
int ReadTerminalBytes(char* buffer, std::size_t size, int timeoutMs);

// Whether the job was continued after a stop (raw mode is then back already) or the terminal was
// resized since the last call: what is drawn must be drawn anew, at the width it now has.
bool TakeTerminalChange();

// Ctrl-Z read in raw mode: stops the job as the terminal would outside raw mode (the terminal's
// own settings back meanwhile), when the terminal's settings have keyboard signals and the job
// may be stopped; returns once it is continued.
void StopLikeTheTerminal();

// Writes all bytes to the terminal at once (retrying short writes): standard output, or the
// terminal of standard input when standard output is redirected.
void WriteTerminalBytes(std::string_view bytes);

// The width in columns of the terminal written to (80 when it cannot be told).
int TerminalWidth();

// Where the cursor is: asks the terminal and waits briefly for its answer. Bytes typed before the
// answer are appended to `typedAhead`. False when the terminal did not answer, and at once,
// without asking, when it takes no escape sequences (TERM dumb or unset).
bool QueryCursorColumn(int& column, std::string& typedAhead);

// The key wait at the end of a failed run: pauses half a second, throws away keys already typed,
// then waits for one key press (all bytes of its sequence) in raw mode.
void WaitForKeyPress();

// The bell: the terminal's beep stands in for the console's 800 Hz tone.
inline constexpr std::string_view kTerminalBeep = "\a";

}  // namespace ravlo
