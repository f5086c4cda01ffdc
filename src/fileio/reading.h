// Reading a file open for reading by fields and by lines.
#pragma once

#include <cstddef>
#include <source_location>

#include "base/text.h"

namespace ravlo {

// ReadField, ReadNumberField and ReadLine return at most kLongestReadText characters (base/text.h);
// a longer field or line ends the run with failure 14 "Out of string space".
Text ReadField(int number, std::source_location where = std::source_location::current());
float ReadNumberField(int number, std::source_location where = std::source_location::current());
Text ReadLine(int number, std::source_location where = std::source_location::current());

}  // namespace ravlo
