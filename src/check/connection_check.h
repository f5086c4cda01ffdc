#pragma once

#include "app/run_state.h"

namespace ravlo {

// Searches the callers log for the server's connection, or runs the dialler.
void CheckConnection(RunState& state);

}  // namespace ravlo
