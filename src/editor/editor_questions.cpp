#include "editor/editor_questions.h"

#include "console/console.h"

namespace ravlo {

namespace {

constexpr int kLightBlue = 9;
constexpr int kBrown = 6;
constexpr int kBlack = 0;

// The default letter stands out in brown; everything after it is light blue again.
void ShowDefaultLetter(const Text& letter) {
  SetColours(kBrown, kBlack);
  ShowText(letter);
  SetColours(kLightBlue, kBlack);
}

}  // namespace

bool AskChange() {
  ShowText("Change This? (y/");
  ShowDefaultLetter("N");
  return UpperCase(AskText(")")) == "Y";
}

bool AskConfirmValue(const Text& value) {
  ShowLine("");
  ShowText(value);
  ShowText(" is what you want? (y/");
  ShowDefaultLetter("N");
  return UpperCase(AskText(")")) == "Y";
}

bool AskFinalYes() {
  ShowText("Is what you want? (");
  ShowDefaultLetter("Y");
  return UpperCase(AskText("/n)")) != "N";
}

}  // namespace ravlo
