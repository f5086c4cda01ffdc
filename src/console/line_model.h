// The editing model of a typed line: the whole state in one value and one step per key,
// apart from any drawing.
#pragma once

#include <cstddef>

#include "base/text.h"
#include "console/keys.h"

namespace ravlo {

struct LineEditState {
  Text line;                // code page 437
  std::size_t cursor = 0;   // 0 to line.size(): the character under the cursor
  bool insertMode = false;  // false: typed characters overtype
};

enum class EditResult {
  Continue,  // the key was taken (or ignored); go on editing
  Beep,      // the key was refused; the state is unchanged
  Enter,     // the line is finished
  Break,     // Ctrl-C
};

// Applies one key to the state.
EditResult ApplyKey(LineEditState& state, const Key& key);

// A word for Ctrl-Left and Ctrl-Right: letters and digits, the accented letters of code page 437
// included.
bool IsWordCharacter(char c);

}  // namespace ravlo
