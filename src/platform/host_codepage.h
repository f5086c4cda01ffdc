// Code page 437 against the characters a terminal sends and shows.
#pragma once

#include <string>

#include "fileio/text.h"

namespace ravlo {

// The code page 437 byte of a Unicode character, or false when code page 437 cannot hold it.
// Bytes 0-31 and 127 stand for the control characters of the same numbers.
bool Cp437FromCodePoint(char32_t codePoint, char& byte);

// The Unicode character of a code page 437 byte.
char32_t CodePointOfCp437(unsigned char byte);

// UTF-8 of a code page 437 text, one character per byte.
std::string Utf8FromCp437(const Text& text);

}  // namespace ravlo
