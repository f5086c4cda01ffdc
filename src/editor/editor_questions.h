// The editor's three yes/no questions. Each shows its default letter in brown and the rest in
// light blue, and only the one non-default letter (after upper-casing) leaves the default.
#pragma once

#include "base/text.h"

namespace ravlo {

// "Change This? (y/N)": true only for the answer "Y" (or "y").
bool AskChange();

// An empty line, then "<value> is what you want? (y/N)": true only for "Y" (or "y").
bool AskConfirmValue(const Text& value);

// "Is what you want? (Y/n)": false only for "N" (or "n"); anything else, empty included, is yes.
bool AskFinalYes();

}  // namespace ravlo
