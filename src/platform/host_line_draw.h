// Redrawing a typed line on a terminal that wraps at its right edge, and on one that takes no
// escape sequences at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ravlo {

struct LineDrawArea {
  int startColumn = 0;  // 0-based column where the line begins (the end of the prompt)
  int width = 80;       // columns of the terminal
};

// The bytes of one write that brings the terminal from the cursor at `oldCursor` (characters
// from the line's start, as left by the previous redraw) to showing `display` (the line in the
// terminal's code set, `cells` characters, one column each) from the start of the line, with
// anything after it erased and the cursor at `cursor`. When the line ends exactly at the right
// edge, a line end is written so that the cursor has a row to stand on.
std::string RenderLineRedraw(const LineDrawArea& area, std::size_t oldCursor,
                             std::string_view display, std::size_t cells, std::size_t cursor);

// The bytes that move the cursor from `from` to `to` characters within a line drawn by
// RenderLineRedraw.
std::string RenderCursorMove(const LineDrawArea& area, std::size_t from, std::size_t to);

// A terminal that takes no escape sequences (TERM dumb or unset) can still be trusted with a
// backspace, a space and a character: the line is shown on one row, as much of it as `room`
// cells hold, and never reaches the right edge, so it never wraps.

// The bytes that bring the row from showing `shown` (each the terminal form of one character)
// with the cursor at `shownCursor` to showing `wanted` with the cursor at `cursor`: back to the
// first character that differs, the rest written, what the old line had beyond the new one
// blanked with spaces, then back to the cursor. Typing at the end writes the character alone,
// as any terminal echoes it.
std::string RenderPlainLineChange(const std::vector<std::string>& shown, std::size_t shownCursor,
                                  const std::vector<std::string>& wanted, std::size_t cursor);

// The first character shown of a line of `length` characters in a row of `room` cells (at least
// 1) with the cursor at `cursor` (0 to `length`; the cursor behind the last character needs a
// cell of its own): `start`, as shown before, moved only as far as the cursor needs, and back
// as far as the line's end allows.
std::size_t PlainLineStart(std::size_t start, std::size_t length, std::size_t cursor,
                           std::size_t room);

}  // namespace ravlo
