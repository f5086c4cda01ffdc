#pragma once

#include "app/run_state.h"

namespace ravlo {

// Finds the network in NETWORKS.LST and its server in NET.<id>, or sets OutcomeCode 2, 5 or 3.
void LookUpNetwork(RunState& state);

}  // namespace ravlo
