// All values of one run, created empty by run control and filled in turn by the check steps.
#pragma once

#include "base/text.h"

namespace ravlo {

// Why a check stopped; each code but None has its one message line.
enum class Outcome : int {
  None = 0,
  NoNetworkSpecified = 1,  // nothing after "NETWORKID="
  NotVnet = 2,             // the network is not of type 1
  NoServer = 3,            // the definition file names no server
  NotConfigured = 5,       // no definition file for the network
  NoNetworkIdKeyword = 9,  // "NETWORKID=" missing from the command line
};

struct RunState {
  Text CommandLine;       // the upper-cased command tail
  Text TypedCommandLine;  // the command tail as typed, for the diagnostics
  Text NetworkId;
  bool ForceDial = false;
  Text DataDir;  // ends with a backslash once loaded
  Text LogFile;
  Text NetworkName;
  float NetworkType = 0;
  Text ServerId;
  Text ServerTag;
  Outcome OutcomeCode = Outcome::None;
  // For the diagnostic after the outcome message: "<file>: <what in it decided>".
  Text OutcomeDetail;
};

}  // namespace ravlo
