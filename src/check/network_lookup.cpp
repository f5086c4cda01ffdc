// Placeholder until this part is built: a TEMPORARY stand-in so that the program links; it
// says so and ends the run, never pretending to have done the work.
#include "check/network_lookup.h"

#include "app/run_control.h"
#include "console/console.h"

namespace ravlo {

void LookUpNetwork(RunState&) {
  const Text message = "The network lookup is not built yet.";
  ShowLine(message);
  CloseRun();
}

}  // namespace ravlo
