// All values of one run, created empty by run control and filled in turn by the check steps.
#pragma once

#include "base/text.h"

namespace ravlo {

struct RunState {
  Text CommandLine;  // the upper-cased command tail
  Text NetworkId;
  bool ForceDial = false;
  Text DataDir;  // ends with a backslash once loaded
  Text LogFile;
  Text NetworkName;
  float NetworkType = 0;
  Text ServerId;
  Text ServerTag;
  int OutcomeCode = 0;
  // For the diagnostic after the outcome message: "<file>: <what in it decided>".
  Text OutcomeDetail;
};

}  // namespace ravlo
