// The value of a number field's text.
#pragma once

#include "base/text.h"

namespace ravlo::fileio {

// Reads the number at the start of `text`: spaces, tabs and LFs skipped, then an optional sign,
// digits with an optional decimal point and an optional exponent (E or D), or &H with hex
// digits, &O or & alone with octal digits. Reading stops at the first character that does not
// fit; without digits the value is 0. Returns false when the value is beyond single precision.
bool NumberFromText(const Text& text, float& value);

}  // namespace ravlo::fileio
