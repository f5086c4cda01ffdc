#include "screens/screens.h"

#include "base/text.h"
#include "console/console.h"

namespace ravlo {

namespace {

// Code page 437 box-drawing characters.
constexpr char kLine = '\xC4';        // single horizontal
constexpr char kDoubleLine = '\xCD';  // double horizontal
constexpr char kSide = '\xB3';        // single vertical
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kJoinLeft = '\xB5';   // ends the rule before the title
constexpr char kJoinRight = '\xC6';  // starts the rule after it

constexpr Colour kFrame = Colour::LightBlue;  // rules, frames and box texts
constexpr Colour kCredits = Colour::White;    // title and credits

const Text kTitle = "Ravlo/2 2.0";
const Text kWrittenBy = "Written By";
const Text kAuthor = "Oskar B. Lemmink";

// How to reach the program's home, each centred between the sides of the information box.
const Text kHomeName = "The Ravlo/2 Support BBS";
const Text kHomePhone = "(555) 555-0142";

Text Copies(int count, char c) {
  return Text(static_cast<size_t>(count), c);
}
Text Spaces(int count) {
  return Copies(count, ' ');
}

// One title line: the frame pieces in light blue around the middle in bright white. Starts in
// the light blue that the screen's first line set, or that the line before left.
void TitleLine(const Text& left, const Text& middle, const Text& right) {
  ShowText(left);
  SetColours(kCredits, Colour::Black);
  ShowText(middle);
  SetColours(kFrame, Colour::Black);
  ShowLine(right);
}

// The title rule: `lines` single lines, then 11 double lines, around the title.
Text RuleBeforeTitle(int lines) {
  return Copies(lines, kLine) + Copies(11, kDoubleLine) + kJoinLeft;
}
Text RuleAfterTitle(int lines) {
  return kJoinRight + Copies(11, kDoubleLine) + Copies(lines, kLine);
}

Text Centred(const Text& text, int width) {
  int free = width - static_cast<int>(text.size());
  int before = free / 2;
  return Spaces(before) + text + Spaces(free - before);
}

Text BoxLine(const Text& inside) {
  return kSide + inside + kSide;
}

// The three banner lines; the editor's credit lines stand one cell further in on each side.
void ShowBanner(int extraIndent) {
  SetColours(kFrame, Colour::Black);
  TitleLine(RuleBeforeTitle(12), kTitle, RuleAfterTitle(12));
  TitleLine(Spaces(24 + extraIndent), kWrittenBy, Spaces(24 + extraIndent));
  TitleLine(Spaces(21 + extraIndent), kAuthor, Spaces(21 + extraIndent));
}

}  // namespace

void ShowTitleBanner() {
  ShowBanner(0);
  SetColours(Colour::LightCyan, Colour::Black);
}

void ShowEditorBanner() {
  ShowBanner(1);
}

void ShowHelpBox() {
  ClearScreen();
  SetColours(kFrame, Colour::Black);
  TitleLine(kTopLeft + RuleBeforeTitle(11), kTitle, RuleAfterTitle(11) + kTopRight);
  TitleLine(kSide + Spaces(23), kWrittenBy, Spaces(24) + kSide);
  TitleLine(kSide + Spaces(20), kAuthor, Spaces(21) + kSide);

  // Entry lines: the dash in cell 28, the description from cell 32.
  auto entry = [](const Text& name, const Text& description) {
    Text left = Spaces(2) + name;
    Text right = description.empty() ? Spaces(30) : Spaces(3) + description;
    return BoxLine(left + Spaces(26 - static_cast<int>(left.size())) + "-" + right +
                   Spaces(30 - static_cast<int>(right.size())));
  };
  ShowLine(BoxLine(Spaces(57)));
  ShowLine(BoxLine(Spaces(2) + "Command Line Parameters -" + Spaces(30)));
  ShowLine(BoxLine(Spaces(57)));
  ShowLine(entry("Networkid=", "Required, set to which"));
  ShowLine(entry(Spaces(3) + "Ex." + Spaces(2) + "Networkid=1", "net Ravlo/2 is to check."));
  ShowLine(entry("", ""));
  ShowLine(entry("Force", "Force dial out even if"));
  ShowLine(entry("", "Connected already."));
  ShowLine(entry("", ""));
  ShowLine(entry("Config", "Configure the RAVLO.CFG"));
  ShowLine(entry("", "file."));
  ShowLine(kBottomLeft + Copies(57, kLine) + kBottomRight);
}

void ShowHomeBox() {
  ClearScreen();
  SetColours(kFrame, Colour::Black);
  TitleLine(kTopLeft + RuleBeforeTitle(11), kTitle, RuleAfterTitle(12) + kTopRight);
  TitleLine(kSide + Spaces(23), kWrittenBy, Spaces(25) + kSide);
  TitleLine(kSide + Spaces(20), kAuthor, Spaces(22) + kSide);
  ShowLine(BoxLine(Spaces(58)));
  ShowLine(BoxLine(Spaces(4) + "Call the home of Ravlo/2 -" + Spaces(28)));
  ShowLine(BoxLine(Centred(kHomeName, 58)));
  ShowLine(BoxLine(Centred(kHomePhone, 58)));
  ShowLine(BoxLine(Spaces(58)));
  ShowLine(kBottomLeft + Copies(58, kLine) + kBottomRight);
}

}  // namespace ravlo
