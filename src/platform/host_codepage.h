// Code page 437 and the terminal: the characters typed at it, and the shapes it shows for each
// byte.
#pragma once

#include <array>
#include <string>

namespace ravlo {

// The Unicode character of a code page 437 byte. Bytes 0-31 and 127 stand for the control
// characters of the same numbers (their pictures are the cell shapes below).
char32_t Cp437ToCodePoint(unsigned char byte);

// The code page 437 byte of a Unicode character, or false when code page 437 cannot hold it.
bool Cp437FromCodePoint(char32_t codePoint, char& byte);

// What a terminal in `codeset` is sent for each code page 437 byte: the same shape (the control
// bytes as the pictures code page 437 gives them), an ASCII stand-in where the code set has none,
// and "?" for control bytes on a code page 437 terminal, where they would act instead of show.
// UTF-8, code page 437, ISO-8859-1 and ASCII are built in. Another code set is converted with
// the C library's iconv in a dynamically linked program; a static program loads no conversion
// module (it would need the very C library it was built with), so it shows such a terminal what
// ASCII holds: the letters and digits themselves, the frame's stand-ins, "?" for the rest.
using CellShapes = std::array<std::string, 256>;
CellShapes ShapesInCodeset(const std::string& codeset);

}  // namespace ravlo
