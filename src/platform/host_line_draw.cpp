#include "platform/host_line_draw.h"

#include <algorithm>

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

std::string RenderPlainLineChange(const std::vector<std::string>& shown, std::size_t shownCursor,
                                  const std::vector<std::string>& wanted, std::size_t cursor) {
  std::string out;
  // The cursor from `from` to `to` over a row that shows `wanted` there: back by backspaces,
  // forward by writing the characters again, as no cursor move exists.
  auto move = [&](std::size_t from, std::size_t to) {
    if (to < from) out.append(from - to, '\b');
    for (; from < to; ++from) out += wanted[from];
  };
  std::size_t same = 0;
  while (same < shown.size() && same < wanted.size() && shown[same] == wanted[same]) ++same;
  // What differs ends where the two lines agree again to their ends (same length only: otherwise
  // everything after the first difference has moved).
  std::size_t end = std::max(shown.size(), wanted.size());
  if (shown.size() == wanted.size()) {
    while (end > same && shown[end - 1] == wanted[end - 1]) --end;
  }
  if (end == same) {
    move(shownCursor, cursor);
    return out;
  }
  move(shownCursor, same);
  for (std::size_t at = same; at < end; ++at) out += at < wanted.size() ? wanted[at] : " ";
  move(end, cursor);
  return out;
}

std::size_t PlainLineStart(std::size_t start, std::size_t length, std::size_t cursor,
                           std::size_t room) {
  if (room == 0) room = 1;
  // A shorter line lets more of its start be seen again.
  const std::size_t fullest = length + 1 > room ? length + 1 - room : 0;
  if (start > fullest) start = fullest;
  if (cursor < start) start = cursor;
  if (cursor >= start + room) start = cursor + 1 - room;
  return start;
}

}  // namespace ravlo
