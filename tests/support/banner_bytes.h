// The bytes of the fixed title lines as they reach a redirected standard output (CP437, CR LF),
// built from the line tables rather than copied from the program, for end-to-end comparisons.
#pragma once

#include <string>

namespace ravlo::testing {

// The three lines that open every run.
std::string TitleBannerBytes();
// The three lines at the top of both settings-editor screens.
std::string EditorBannerBytes();

}  // namespace ravlo::testing
