// Test support shared by the unit tests and the fuzz targets (no GoogleTest here): the end of a
// run turned into an exception that a test can catch.
#pragma once

#include "base/failure.h"

namespace ravlo::testing {

struct RunEnded {
  int exitStatus;
  int failureCode;
};

// The handler for tests of the program's parts: the program's own end of the run (the report
// line, files closed, the console written out), then RunEnded instead of the end of the
// process. Defined in run_end_capture.cpp, with run control.
[[noreturn]] void ThrowRunEnded(const RunEnd& end);

// The handler for tests of the vocabulary and the host layer, which link no run control:
// RunEnded at once, nothing shown or closed.
[[noreturn]] inline void ThrowRunEndedAtOnce(const RunEnd& end) {
  throw RunEnded{ExitStatusOf(end), FailureNumberOf(end)};
}

// Installs a run-end handler for as long as it lives, then puts back the one before.
class ScopedRunEndHandler {
 public:
  explicit ScopedRunEndHandler(RunEndHandler handler) : previous_(SetRunEndHandler(handler)) {}
  ~ScopedRunEndHandler() { SetRunEndHandler(previous_); }
  ScopedRunEndHandler(const ScopedRunEndHandler&) = delete;
  ScopedRunEndHandler& operator=(const ScopedRunEndHandler&) = delete;

 private:
  RunEndHandler previous_;
};

// The failure code with which `step` ends the run, 0 when it returns normally.
template <typename Step>
int FailureOf(Step&& step) {
  try {
    step();
  } catch (const RunEnded& ended) {
    return ended.failureCode;
  }
  return 0;
}

}  // namespace ravlo::testing
