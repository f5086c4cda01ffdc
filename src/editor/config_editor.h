#pragma once

#include "app/run_state.h"

namespace ravlo {

// The interactive editor of "ravlo.cfg".
void RunConfigEditor(RunState& state);

}  // namespace ravlo
