/*
 * Maps character offsets in a typed line to wrapped rows and columns, and builds strings of escape
 * sequences from them. A redraw returns to the line's start, writes the text, erases what follows
 * and places the cursor.
 */
#include "platform/host_line_draw.h"

namespace ravlo {

namespace {

struct Cell {
  std::size_t row;
  std::size_t column;
};

Cell CellOf(const LineDrawArea& area, std::size_t offset) {
  std::size_t width = area.width > 0 ? static_cast<std::size_t>(area.width) : 1;
  // With start column 78 and width 80, offset 4 is cell 82: row 1, column 2.
  std::size_t at = static_cast<std::size_t>(area.startColumn) + offset;
  return {at / width, at % width};
}

// From a cell on `fromRow` to `to`, using only relative row moves so that scrolling while the
// line was drawn does not matter.
void MoveTo(std::string& out, std::size_t fromRow, Cell to) {
  if (fromRow > to.row) {
    out += "\x1b[" + std::to_string(fromRow - to.row) + "A";
  } else if (to.row > fromRow) {
    out += "\x1b[" + std::to_string(to.row - fromRow) + "B";
  }
  out += "\x1b[" + std::to_string(to.column + 1) + "G";
}

}  // namespace

std::string RenderCursorMove(const LineDrawArea& area, std::size_t from, std::size_t to) {
  std::string out;
  MoveTo(out, CellOf(area, from).row, CellOf(area, to));
  return out;
}

std::string RenderLineRedraw(const LineDrawArea& area, std::size_t oldCursor,
                             std::string_view display, std::size_t cells, std::size_t cursor) {
  std::string out = RenderCursorMove(area, oldCursor, 0);
  out += display;
  std::size_t endRow = CellOf(area, cells).row;
  // After filling the last column the terminal keeps the cursor on that row, but endRow already
  // counts the next one.
  if (cells > 0 && CellOf(area, cells).column == 0) out += "\r\n";
  out += "\x1b[J";
  MoveTo(out, endRow, CellOf(area, cursor));
  return out;
}

}  // namespace ravlo
