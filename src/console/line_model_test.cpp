/*
 * Checks the editing model without a terminal, using short scripts that name the keys pressed. A
 * script is decoded into keys, which are applied in order to a fresh state while refusals are
 * counted. The table of cases compares the resulting line, cursor, mode and beeps; a separate test
 * covers the keys that end a line.
 */
#include "console/line_model.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ravlo {
namespace {

// Keys written as text: plain characters stand for themselves, {Name} for an editing key.
std::vector<Key> KeysOf(const std::string& script) {
  // Looked up with at(), which throws for an unknown name, so a misspelt key fails the test
  // instead of being skipped.
  static const std::map<std::string, KeyCode> kNames = {
      {"Enter", KeyCode::Enter},
      {"Tab", KeyCode::Tab},
      {"BS", KeyCode::Backspace},
      {"Del", KeyCode::Delete},
      {"Ins", KeyCode::Insert},
      {"Left", KeyCode::Left},
      {"Right", KeyCode::Right},
      {"Up", KeyCode::Up},
      {"Down", KeyCode::Down},
      {"Home", KeyCode::Home},
      {"End", KeyCode::End},
      {"CtrlLeft", KeyCode::CtrlLeft},
      {"CtrlRight", KeyCode::CtrlRight},
      {"CtrlEnd", KeyCode::CtrlEnd},
      {"Esc", KeyCode::Esc},
      {"CtrlC", KeyCode::CtrlC},
      {"F1", KeyCode::Function},
      {"Other", KeyCode::Other},
      {"Euro", KeyCode::Unstorable},
  };
  std::vector<Key> keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '{') {
      // Every opening brace starts a key name, so a script cannot type a literal one.
      std::size_t close = script.find('}', i);
      keys.push_back(Key{kNames.at(script.substr(i + 1, close - i - 1)), 0});
      // The loop's own increment then steps past the closing brace: for "{Left}a", i becomes 5 and
      // the next round reads the "a" at 6.
      i = close;
    } else {
      keys.push_back(Key{KeyCode::Character, script[i]});
    }
  }
  return keys;
}

// Only the last result is kept, so refusals in the middle of a script show up in the count alone.
struct Edited {
  LineEditState state;
  int beeps = 0;
  EditResult last = EditResult::Continue;
};

// Does not stop at Enter or Ctrl-C; keys after them would still be applied, so scripts put those
// last.
Edited Edit(const std::string& script) {
  Edited e;
  for (const Key& key : KeysOf(script)) {
    e.last = ApplyKey(e.state, key);
    if (e.last == EditResult::Beep) ++e.beeps;
  }
  return e;
}

// The defaults stand for overtyping and no refused key, so a case names them only when it expects
// otherwise.
struct EditCase {
  std::string script;
  std::string line;
  std::size_t cursor;
  bool insertMode = false;
  int beeps = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditCase; a failing case is then shown by its script.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << '"' << c.script << '"';
}

class Editing : public ::testing::TestWithParam<EditCase> {};

TEST_P(Editing, GivesLineAndCursor) {
  const EditCase& c = GetParam();
  Edited e = Edit(c.script);
  EXPECT_EQ(e.state.line, c.line);
  EXPECT_EQ(e.state.cursor, c.cursor);
  EXPECT_EQ(e.state.insertMode, c.insertMode);
  // Tells a refused key from one that was quietly ignored, since both leave the same line and
  // cursor.
  EXPECT_EQ(e.beeps, c.beeps);
}

// Exactly as long as the limit allows: inserting one more character is refused, while overtyping
// inside it still works.
const std::string k255(255, 'a');

// Home also switches insert mode off, so cases that insert at the start press Ins after it. At the
// limit, a tab after 247 characters adds one space and gives 248, but after 250 it needs six,
// which would make 256, and is refused whole. With 254 characters the inserted "x" fills the line
// and only the "y" beeps. The byte 0x82 is an accented letter in code page 437, so it belongs to
// the word before the space.
INSTANTIATE_TEST_SUITE_P(
    Keys, Editing,
    ::testing::Values(
        EditCase{"abc", "abc", 3},
        // Overtype is the state at the start; Insert toggles.
        EditCase{"abc{Home}X", "Xbc", 1}, EditCase{"abc{Home}{Ins}X", "Xabc", 1, true},
        EditCase{"abc{Home}{Ins}{Ins}X", "Xbc", 1},
        // Every movement and erasing key goes back to overtyping.
        EditCase{"abc{Home}{Ins}{Right}X", "aXc", 2}, EditCase{"abc{Ins}{Left}X", "abX", 3},
        EditCase{"abc{Ins}{Home}X", "Xbc", 1}, EditCase{"abc{Home}{Ins}{End}{Home}X", "Xbc", 1},
        EditCase{"ab cd{Ins}{CtrlLeft}X", "ab Xd", 4},
        EditCase{"ab cd{Home}{Ins}{CtrlRight}X", "ab Xd", 4},
        EditCase{"abcd{Left}{Left}{Ins}{CtrlEnd}X", "abX", 3},
        EditCase{"abc{Ins}{Esc}xy{Home}z", "zy", 1},
        // Backspace and Delete keep insert mode.
        EditCase{"abcd{Left}{Left}{Ins}{BS}X", "aXcd", 2, true},
        EditCase{"abcd{Home}{Ins}{Del}X", "Xbcd", 1, true},
        // Erasing.
        EditCase{"abc{BS}", "ab", 2}, EditCase{"abc{Home}{BS}", "abc", 0},
        EditCase{"abc{Home}{Del}", "bc", 0}, EditCase{"abc{Del}", "abc", 3},
        EditCase{"abc{Left}{BS}", "ac", 1},
        EditCase{"abcdef{Home}{Right}{Right}{CtrlEnd}", "ab", 2}, EditCase{"abc{Esc}", "", 0},
        // Moving stays inside the line.
        EditCase{"abc{Right}", "abc", 3}, EditCase{"{Left}", "", 0},
        EditCase{"abc{Home}{End}", "abc", 3},
        // Words are runs of letters and digits.
        EditCase{"foo, bar42 baz{CtrlLeft}", "foo, bar42 baz", 11},
        EditCase{"foo, bar42 baz{CtrlLeft}{CtrlLeft}", "foo, bar42 baz", 5},
        EditCase{"foo, bar42 baz{CtrlLeft}{CtrlLeft}{CtrlLeft}{CtrlLeft}", "foo, bar42 baz", 0},
        EditCase{"foo, bar42 baz{Home}{CtrlRight}", "foo, bar42 baz", 5},
        EditCase{"foo, bar42 baz{Home}{CtrlRight}{CtrlRight}{CtrlRight}", "foo, bar42 baz", 14},
        EditCase{"c:\\vbbs\\data{CtrlLeft}{CtrlLeft}", "c:\\vbbs\\data", 3},
        EditCase{"hello{Left}{Left}{CtrlLeft}", "hello", 0},
        EditCase{"caf\x82 ok{CtrlLeft}{CtrlLeft}", "caf\x82 ok", 0},
        // Tab: spaces up to the next multiple of eight characters.
        EditCase{"{Tab}", "        ", 8}, EditCase{"abc{Tab}x", "abc     x", 9},
        EditCase{"abcdefgh{Tab}", "abcdefgh        ", 16},
        EditCase{"abcdefghij{Home}{Tab}", "        ij", 8},
        EditCase{"ab{Home}{Ins}{Tab}", "        ab", 8, true},
        // Function keys do nothing; other keys only beep.
        EditCase{"ab{F1}c", "abc", 3}, EditCase{"ab{Up}{Down}{Other}c", "abc", 3, false, 3},
        EditCase{"ab{Euro}c", "abc", 3, false, 1},
        // The line holds at most 255 characters.
        EditCase{k255 + "x", k255, 255, false, 1},
        EditCase{k255 + "{Home}{Ins}x", k255, 0, true, 1},
        EditCase{k255 + "{Home}x", "x" + k255.substr(1), 1},
        EditCase{k255 + "{Home}{Tab}", std::string(8, ' ') + k255.substr(8), 8},
        EditCase{std::string(250, 'a') + "{Tab}", std::string(250, 'a'), 250, false, 1},
        EditCase{std::string(247, 'a') + "{Tab}", std::string(247, 'a') + " ", 248},
        EditCase{std::string(254, 'a') + "{Home}{Ins}xy", "x" + std::string(254, 'a'), 1, true,
                 1}));

// Enter must leave the text in place for the caller to take, and it ends an empty line just as it
// ends a filled one.
TEST(ApplyKey, EnterAndCtrlCEndTheLine) {
  Edited entered = Edit("abc{Enter}");
  EXPECT_EQ(entered.last, EditResult::Enter);
  EXPECT_EQ(entered.state.line, "abc");
  EXPECT_EQ(Edit("ab{CtrlC}").last, EditResult::Break);
  EXPECT_EQ(Edit("{Enter}").last, EditResult::Enter);
}

}  // namespace
}  // namespace ravlo
