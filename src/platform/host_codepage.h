// Code page 437 for the characters typed at a terminal.
#pragma once

namespace ravlo {

// The code page 437 byte of a Unicode character, or false when code page 437 cannot hold it.
// Bytes 0-31 and 127 stand for the control characters of the same numbers.
bool Cp437FromCodePoint(char32_t codePoint, char& byte);

}  // namespace ravlo
