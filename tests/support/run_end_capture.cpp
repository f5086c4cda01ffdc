/*
 * Finishes the run first, then throws its exit status and failure number as RunEnded.
 */
#include "support/run_end_capture.h"

#include "app/run_end.h"

namespace ravlo::testing {

void ThrowRunEnded(const RunEnd& end) {
  throw RunEnded{FinishRun(end), FailureNumberOf(end)};
}

}  // namespace ravlo::testing
