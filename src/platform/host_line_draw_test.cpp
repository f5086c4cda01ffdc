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

}  // namespace
}  // namespace ravlo
