// Placeholder until this part is built: a TEMPORARY stand-in so that the program links; it
// says so and ends the run, never pretending to have done the work.
#include "check/settings.h"

#include "app/run_control.h"
#include "console/console.h"

namespace ravlo {

void LoadSettings(RunState&) {
  const Text message = "Loading the settings is not built yet.";
  ShowLine(message);
  CloseRun();
}

}  // namespace ravlo
