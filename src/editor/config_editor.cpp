// Placeholder until this part is built: a TEMPORARY stand-in so that the program links; it
// says so and ends the run, never pretending to have done the work.
#include "editor/config_editor.h"

#include "app/run_control.h"
#include "console/console.h"

namespace ravlo {

void RunConfigEditor(RunState&) {
  const Text message = "The settings editor is not built yet.";
  ShowLine(message);
  CloseRun();
}

}  // namespace ravlo
