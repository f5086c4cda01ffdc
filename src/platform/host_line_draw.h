// Redrawing a typed line on a terminal that wraps at its right edge.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace ravlo
