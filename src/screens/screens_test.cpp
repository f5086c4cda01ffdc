#include "screens/screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/console_capture.h"

namespace ravlo {
namespace {

using testing::ConsoleCaptureTest;

// One cell of the terminal form: the byte shown and its foreground colour as SGR parameter.
struct Cell {
  char byte;
  int colour;
};

// Splits a terminal capture (taken with the CP437 code set, so that one byte is one cell) into
// lines of coloured cells; the SGR escapes set the colour of the cells after them.
std::vector<std::vector<Cell>> Lines(const std::string& terminal) {
  std::vector<std::vector<Cell>> lines(1);
  int colour = 0;
  for (size_t i = 0; i < terminal.size(); ++i) {
    if (terminal.compare(i, 2, "\x1b[") == 0) {
      size_t end = terminal.find('m', i);
      std::string params = terminal.substr(i + 2, end - i - 2);
      // "0;FG;40": the foreground is the second parameter.
      colour = std::stoi(params.substr(2, params.find(';', 2) - 2));
      i = end;
    } else if (terminal.compare(i, 2, "\r\n") == 0) {
      lines.emplace_back();
      ++i;
    } else {
      lines.back().push_back({terminal[i], colour});
    }
  }
  lines.pop_back();  // after the last line end
  return lines;
}

std::string Text(const std::vector<Cell>& line) {
  std::string text;
  for (const Cell& cell : line) text += cell.byte;
  return text;
}

// The colour of each cell: 'B' for light blue (94), 'W' for bright white (97).
std::string Colours(const std::vector<Cell>& line) {
  std::string colours;
  for (const Cell& cell : line) colours += cell.colour == 94 ? 'B' : cell.colour == 97 ? 'W' : '?';
  return colours;
}

std::string Repeat(int count, char c) {
  return std::string(static_cast<size_t>(count), c);
}

// Light blue around a bright white middle of `middle` cells after `left` cells.
std::string TitleColours(int left, int middle, int right) {
  return Repeat(left, 'B') + Repeat(middle, 'W') + Repeat(right, 'B');
}

class ScreensTest : public ConsoleCaptureTest {
 protected:
  std::vector<std::vector<Cell>> Show(void (*screen)()) {
    Capture(true, "CP437");
    screen();
    return Lines(output);
  }
  // The colour of the next text written after the screen.
  std::string NextColour() {
    output.clear();
    ShowText("x");
    return output;
  }
};

struct BannerCase {
  const char* name;
  void (*screen)();
  int creditIndent;        // cells before "Written By"; the author line starts 3 cells nearer
  const char* nextColour;  // what the next text written starts with
};

TEST_F(ScreensTest, BannersAreWhiteTitleAndCreditsBetweenBlueRules) {
  const std::vector<BannerCase> cases = {
      {"title", &ShowTitleBanner, 24, "\x1b[0;96;40mx"},  // then light cyan
      {"editor", &ShowEditorBanner, 25, "x"},             // still light blue
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = Show(c.screen);
    ASSERT_EQ(lines.size(), 3u);
    const int author = c.creditIndent - 3;
    EXPECT_EQ(Text(lines[0]), Repeat(12, '\xC4') + Repeat(11, '\xCD') + "\xB5" + "Ravlo/2 2.0" +
                                  "\xC6" + Repeat(11, '\xCD') + Repeat(12, '\xC4'));
    EXPECT_EQ(Text(lines[1]),
              Repeat(c.creditIndent, ' ') + "Written By" + Repeat(c.creditIndent, ' '));
    EXPECT_EQ(Text(lines[2]), Repeat(author, ' ') + "Oskar B. Lemmink" + Repeat(author, ' '));
    EXPECT_EQ(Colours(lines[0]), TitleColours(24, 11, 24));
    EXPECT_EQ(Colours(lines[1]), TitleColours(c.creditIndent, 10, c.creditIndent));
    EXPECT_EQ(Colours(lines[2]), TitleColours(author, 16, author));
    EXPECT_EQ(NextColour(), c.nextColour);
  }
}

struct BoxCase {
  const char* name;
  void (*screen)();
  size_t lines;
  size_t width;
};

TEST_F(ScreensTest, BoxesAreFramedInBlueWithWhiteCredits) {
  const std::vector<BoxCase> cases = {
      {"help", &ShowHelpBox, 15, 59},
      {"home", &ShowHomeBox, 9, 60},
  };
  for (const auto& c : cases) {
    Capture(true, "CP437");
    c.screen();
    // The box starts on a cleared screen, which is the only escape apart from colours.
    const std::string cleared = "\x1b[0;37;40m\x1b[2J\x1b[H";
    EXPECT_EQ(output.substr(0, cleared.size()), cleared) << c.name;
    auto lines = Lines(output.substr(cleared.size()));
    ASSERT_EQ(lines.size(), c.lines) << c.name;
    int rightOfTitle = static_cast<int>(c.width) - 35;
    EXPECT_EQ(Colours(lines[0]), TitleColours(24, 11, rightOfTitle)) << c.name;
    EXPECT_EQ(Colours(lines[1]), TitleColours(24, 10, rightOfTitle + 1)) << c.name;
    EXPECT_EQ(Colours(lines[2]), TitleColours(21, 16, rightOfTitle - 2)) << c.name;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), c.width) << c.name << " line " << i + 1;
      if (i >= 3) {
        EXPECT_EQ(Colours(lines[i]), Repeat(static_cast<int>(c.width), 'B')) << c.name;
      }
    }
    EXPECT_EQ(NextColour(), "x") << c.name;
  }
}

TEST_F(ScreensTest, ContactLinesAreCentredBetweenTheSides) {
  Capture(false);
  ShowHomeBox();
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = output.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    lines.push_back(output.substr(start, end - start));
  ASSERT_EQ(lines.size(), 9u);
  for (int row : {5, 6}) {
    const std::string& line = lines[static_cast<size_t>(row)];
    ASSERT_EQ(line.size(), 60u);
    std::string inside = line.substr(1, 58);
    size_t before = inside.find_first_not_of(' ');
    size_t after = 58 - (inside.find_last_not_of(' ') + 1);
    ASSERT_NE(before, std::string::npos);
    EXPECT_LE(before > after ? before - after : after - before, 1u) << inside;
    EXPECT_GE(before, 1u);
  }
}

}  // namespace
}  // namespace ravlo
