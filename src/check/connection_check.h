#pragma once

#include "app/run_state.h"
#include "base/text.h"

namespace ravlo {

// Searches the callers log for the server's connection, or runs the dialler.
void CheckConnection(RunState& state);

// Splits the log path at its last separator: logDir keeps it, logName is what follows. A path
// without one ends the run with "Illegal function call".
void SplitLogFile(const Text& logFile, Text& logDir, Text& logName);

// Reads the open file from where it stands and tells whether a line holds both the network
// name and the server tag (exact case); the first such line ends the search.
bool LogShowsConnection(int fileNumber, const Text& name, const Text& tag);

}  // namespace ravlo
