// The program's entry and its only driver.
#pragma once

#include "app/run_state.h"
#include "base/text.h"

namespace ravlo {

// The arguments after the program name joined with one space each.
Text CommandTail(int argc, char** argv);

// Fills NetworkId and ForceDial from CommandLine, or sets OutcomeCode 1.
void TakeNetworkId(RunState& state);

inline constexpr const char* kLicenceLine =
    "Copyright (c) 2026 the Ravlo/2 developers. Released under the MIT License.";

// The answer to --version and -V: the title and the licence line.
void ShowVersion();

[[noreturn]] void Main(int argc, char** argv);
void ShowOutcome(const RunState& state);
[[noreturn]] void CloseRun();

}  // namespace ravlo
