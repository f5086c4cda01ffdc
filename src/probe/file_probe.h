#pragma once

#include <cstdint>

#include "base/text.h"

namespace ravlo {

// Lists `directory` into "abcd.efg" and sets found to 1 at the first listing line that holds
// both the part of `name` before its first point and the part after it, else 0.
void FileProbe(const Text& name, std::int32_t& found, const Text& directory);

}  // namespace ravlo
