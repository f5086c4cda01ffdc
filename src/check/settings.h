#pragma once

#include "app/run_state.h"

namespace ravlo {

// Reads DataDir and LogFile from "ravlo.cfg", shows them, and ends DataDir with a backslash.
void LoadSettings(RunState& state);

}  // namespace ravlo
