#pragma once

#include "app/run_state.h"
#include "base/text.h"

namespace ravlo {

// Searches the callers log for the server's connection, or runs the dialler.
void CheckConnection(RunState& state);

// Splits the log path at its last separator: logDir keeps it, logName is what follows. A path
// without one ends the run with "Illegal function call".
void SplitLogFile(const Text& logFile, Text& logDir, Text& logName);

}  // namespace ravlo
