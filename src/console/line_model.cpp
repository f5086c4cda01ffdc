/*
 * Edits a typed line in memory, one key per call: ApplyKey changes the caller's state and returns
 * whether to go on, beep or stop. Typed text goes through Put, and Ctrl-Left and Ctrl-Right
 * through the word scans. A cursor that starts within 0 to line.size() stays there, which the next
 * key's indexing relies on.
 */
#include "console/line_model.h"

#include <algorithm>

namespace ravlo {

bool IsWordCharacter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // The gaps leave out code page 437's currency signs (0x9B to 0x9F); 0xE1 is the sharp s, alone
  // among the Greek letters.
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
         (u >= 0x80 && u <= 0x9A) || (u >= 0xA0 && u <= 0xA5) || u == 0xE1;
}

namespace {

// Puts `text` at the cursor (overtyping or inserting) and moves past it; refused when the line
// would grow past its limit.
EditResult Put(LineEditState& s, const Text& text) {
  std::size_t grown =
      s.insertMode ? s.line.size() + text.size() : std::max(s.line.size(), s.cursor + text.size());
  // Tested before any change, so a refused tab adds none of its spaces.
  if (grown > kLongestTypedLine) return EditResult::Beep;
  if (s.insertMode) {
    s.line.insert(s.cursor, text);
  } else {
    // Overtyping past the end replaces what is there and appends the rest: five spaces at cursor 3
    // of "abcde" replace two characters and give length 8.
    s.line.replace(s.cursor, std::min(text.size(), s.line.size() - s.cursor), text);
  }
  s.cursor += text.size();
  return EditResult::Continue;
}

// Skips separators first, then the word: in "foo bar", 7 gives 4, and 4 gives 0.
std::size_t PreviousWordStart(const Text& line, std::size_t at) {
  while (at > 0 && !IsWordCharacter(line[at - 1])) --at;
  while (at > 0 && IsWordCharacter(line[at - 1])) --at;
  return at;
}

std::size_t NextWordStart(const Text& line, std::size_t at) {
  while (at < line.size() && IsWordCharacter(line[at])) ++at;
  while (at < line.size() && !IsWordCharacter(line[at])) ++at;
  return at;
}

}  // namespace

EditResult ApplyKey(LineEditState& s, const Key& key) {
  switch (key.code) {
    case KeyCode::Character:
      return Put(s, Text(1, key.character));
    case KeyCode::Tab:
      // Tab stops count from the start of the line, not the screen: cursor 5 gets 3 spaces, cursor
      // 8 gets 8.
      return Put(s, Text(8 - s.cursor % 8, ' '));
    case KeyCode::Insert:
      s.insertMode = !s.insertMode;
      return EditResult::Continue;
    case KeyCode::Backspace:
      if (s.cursor > 0) {
        s.line.erase(s.cursor - 1, 1);
        --s.cursor;
      }
      return EditResult::Continue;
    case KeyCode::Delete:
      if (s.cursor < s.line.size()) s.line.erase(s.cursor, 1);
      return EditResult::Continue;
    case KeyCode::Enter:
      return EditResult::Enter;
    case KeyCode::CtrlC:
      return EditResult::Break;
    case KeyCode::Function:
    case KeyCode::Suspend:  // the terminal line reader stops the job; the line stays as it is
      return EditResult::Continue;
    case KeyCode::Left:
    case KeyCode::Right:
    case KeyCode::Home:
    case KeyCode::End:
    case KeyCode::CtrlLeft:
    case KeyCode::CtrlRight:
    case KeyCode::CtrlEnd:
    case KeyCode::Esc:
      break;
    case KeyCode::Unstorable:
    case KeyCode::Up:
    case KeyCode::Down:
    case KeyCode::Other:
      return EditResult::Beep;
  }
  // The movement and erasing keys, each of which goes back to overtyping.
  s.insertMode = false;
  switch (key.code) {
    case KeyCode::Left:
      if (s.cursor > 0) --s.cursor;
      break;
    case KeyCode::Right:
      if (s.cursor < s.line.size()) ++s.cursor;
      break;
    case KeyCode::Home:
      s.cursor = 0;
      break;
    case KeyCode::End:
      s.cursor = s.line.size();
      break;
    case KeyCode::CtrlLeft:
      s.cursor = PreviousWordStart(s.line, s.cursor);
      break;
    case KeyCode::CtrlRight:
      s.cursor = NextWordStart(s.line, s.cursor);
      break;
    case KeyCode::CtrlEnd:
      s.line.erase(s.cursor);
      break;
    // Only Esc gets here; another key let through by the first switch without its own case here
    // would clear the line.
    default:  // Esc
      s.line.clear();
      s.cursor = 0;
      break;
  }
  return EditResult::Continue;
}

}  // namespace ravlo
