// The text console: coloured lines written top to bottom, and prompted answers.
#pragma once

#include <source_location>

#include "base/text.h"

namespace ravlo {

// The 16 colours of the text screen, by their PC numbers.
enum class Colour : int {
  Black = 0,
  Blue = 1,
  Green = 2,
  Cyan = 3,
  Red = 4,
  Magenta = 5,
  Brown = 6,
  LightGrey = 7,
  DarkGrey = 8,
  LightBlue = 9,
  LightGreen = 10,
  LightCyan = 11,
  LightRed = 12,
  LightMagenta = 13,
  Yellow = 14,
  White = 15,
};

void ClearScreen();
// Foreground 0-31 (16-31 blink), background 0-15; outside that, failure 5.
void SetColours(int foreground, int background,
                std::source_location where = std::source_location::current());
// The same with the colours by name (no blink).
void SetColours(Colour foreground, Colour background,
                std::source_location where = std::source_location::current());
void ShowText(const Text& text);
void ShowLine(const Text& text);
// A line that ends with LF alone wherever it goes (terminal, file, pipe, journal): words for
// scripts, such as the version, rather than the console's CR LF text.
void ShowLfLine(const Text& text);
void ShowNumberLine(float value);
// Shows the prompt and "? ", reads one line and returns the one value taken from it.
// Exhausted piped input ends the run with failure 62 at the caller's location.
Text AskText(const Text& prompt, std::source_location where = std::source_location::current());

// The one value AskText takes from a typed line: blanks skipped, then a quoted value or the
// text up to a comma without trailing spaces; only blanks may follow. False when the answer is
// to be typed again.
bool TakeAnswerValue(const Text& line, Text& value);

// The console form of a number: sign position, up to seven significant digits, trailing space.
Text NumberText(float value);

// Writes out everything pending on standard output (before a command runs or the run ends).
void FlushConsole();

// The key wait of a failed run: only when both standard input and output are terminals.
void WaitForKeyIfInteractive();

}  // namespace ravlo
