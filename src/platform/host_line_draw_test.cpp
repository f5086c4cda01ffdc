#include "platform/host_line_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravlo {
namespace {

TEST(RenderLineRedraw, OneWriteFromTheLineStart) {
  struct Case {
    LineDrawArea area;
    std::size_t oldCursor;
    std::string line;
    std::size_t cursor;
    std::string bytes;
  };
  for (const Case& c : std::vector<Case>{
           // On one row: back to the start column, the line, erase the rest, cursor placed.
           {{10, 80}, 0, "abc", 3, "\x1b[11Gabc\x1b[J\x1b[14G"},
           {{10, 80}, 3, "abc", 1, "\x1b[11Gabc\x1b[J\x1b[12G"},
           {{5, 80}, 2, "", 0, "\x1b[6G\x1b[J\x1b[6G"},
           // Wrapping past the right edge: rows are counted from the start.
           {{78, 80}, 0, "abcd", 4, "\x1b[79Gabcd\x1b[J\x1b[3G"},
           {{78, 80}, 4, "abcd", 1, "\x1b[1A\x1b[79Gabcd\x1b[J\x1b[1A\x1b[80G"},
           {{0, 10},
            25,
            "abcdefghijklmnopqrstuvwxyz",
            5,
            "\x1b[2A\x1b[1Gabcdefghijklmnopqrstuvwxyz\x1b[J\x1b[2A\x1b[6G"},
           // A line that ends at the right edge gets a line end to stand the cursor on.
           {{78, 80}, 0, "ab", 2, "\x1b[79Gab\r\n\x1b[J\x1b[1G"},
           {{78, 80}, 2, "ab", 0, "\x1b[1A\x1b[79Gab\r\n\x1b[J\x1b[1A\x1b[79G"},
       }) {
    EXPECT_EQ(RenderLineRedraw(c.area, c.oldCursor, c.line, c.line.size(), c.cursor), c.bytes)
        << c.line << " from " << c.oldCursor;
  }
}

TEST(RenderLineRedraw, CountsCellsNotBytes) {
  // Two characters that take three bytes each in the terminal's code set.
  std::string display = "\xe2\x94\x80\xe2\x94\x80";
  EXPECT_EQ(RenderLineRedraw({79, 80}, 0, display, 2, 2), "\x1b[80G" + display + "\x1b[J\x1b[2G");
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  for (char c : line) cells.emplace_back(1, c);
  return cells;
}

// Without escape sequences: backspaces, spaces and characters only, as little as shows it.
TEST(RenderPlainLineChange, BackspacesSpacesAndCharactersOnly) {
  struct Case {
    std::string shown;
    std::size_t shownCursor;
    std::string wanted;
    std::size_t cursor;
    std::string bytes;
  };
  for (const Case& c : std::vector<Case>{
           // Typing at the end writes the character alone; backspace at the end rubs one out.
           {"", 0, "a", 1, "a"},
           {"ab", 2, "abc", 3, "c"},
           {"abc", 3, "ab", 2, "\b \b"},
           // Cursor moves: back by backspaces, forward by writing the characters again.
           {"abc", 3, "abc", 1, "\b\b"},
           {"abc", 0, "abc", 2, "ab"},
           {"abc", 1, "abc", 1, ""},
           // Inserted in the middle: the rest written again, the cursor brought back.
           {"abde", 2, "abcde", 3, "cde\b\b"},
           // Deleted in the middle: the rest moves left and the old last cell is blanked.
           {"abcde", 2, "abde", 2, "de \b\b\b"},
           // Overtyped in the middle: only the changed cell is written.
           {"abcde", 4, "abXde", 3, "\b\bX"},
           // The line wiped out (Esc).
           {"wrong", 5, "", 0, "\b\b\b\b\b     \b\b\b\b\b"},
           // A cursor before the change walks forward over what stays.
           {"abcd", 0, "abcX", 4, "abcX"},
       }) {
    EXPECT_EQ(RenderPlainLineChange(Cells(c.shown), c.shownCursor, Cells(c.wanted), c.cursor),
              c.bytes)
        << c.shown << " -> " << c.wanted;
  }
}

TEST(RenderPlainLineChange, CountsCellsNotBytes) {
  const std::vector<std::string> shapes = {"\xe2\x94\x80", "\xc3\xa9"};
  EXPECT_EQ(RenderPlainLineChange(shapes, 2, {shapes[0]}, 1), "\b \b");
  EXPECT_EQ(RenderPlainLineChange({}, 0, shapes, 2), "\xe2\x94\x80\xc3\xa9");
}

// The part of the line a row shows: the cursor always in it, the start moved no more than that.
TEST(PlainLineStart, KeepsTheCursorOnTheRow) {
  struct Case {
    std::size_t start, length, cursor, room, wanted;
  };
  for (const Case& c : std::vector<Case>{
           {0, 5, 5, 10, 0},    // fits
           {0, 9, 9, 10, 0},    // the cursor behind the last character takes the last cell
           {0, 10, 10, 10, 1},  // one more: the row scrolls by one
           {5, 30, 20, 10, 11},
           {15, 30, 12, 10, 12},  // cursor moved left of the row
           {15, 30, 20, 10, 15},  // inside: stays
           {15, 16, 16, 10, 7},   // the line got shorter: more of its start shows again
           {3, 0, 0, 10, 0},
           {0, 4, 4, 1, 4},
       }) {
    EXPECT_EQ(PlainLineStart(c.start, c.length, c.cursor, c.room), c.wanted)
        << c.start << " " << c.length << " " << c.cursor << " " << c.room;
  }
}

}  // namespace
}  // namespace ravlo
