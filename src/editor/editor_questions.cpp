#include "editor/editor_questions.h"

#include "console/console.h"

namespace ravlo {

namespace {

// The default letter stands out in brown; everything after it is light blue again.
void ShowDefaultLetter(const Text& letter) {
  SetColours(Colour::Brown, Colour::Black);
  ShowText(letter);
  SetColours(Colour::LightBlue, Colour::Black);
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
