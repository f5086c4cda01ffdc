// Test support shared by the unit tests and the fuzz targets (no GoogleTest here): the end of a
// run turned into an exception that a test can catch, after the run's end has shown and closed
// what the program's own end does.
#pragma once

#include "app/run_end.h"
#include "base/failure.h"

namespace ravlo::testing {

struct RunEnded {
  int exitStatus;
  int failureCode;
};

// The run-end handler of tests: FinishRun, then RunEnded instead of the end of the process.
[[noreturn]] inline void ThrowRunEnded(const RunEnd& end) {
  throw RunEnded{FinishRun(end), FailureNumberOf(end)};
}

// Installs the throwing handler for as long as it lives, then puts back the one before.
class ThrowingRunEnd {
 public:
  ThrowingRunEnd() : previous_(SetRunEndHandler(&ThrowRunEnded)) {}
  ~ThrowingRunEnd() { SetRunEndHandler(previous_); }
  ThrowingRunEnd(const ThrowingRunEnd&) = delete;
  ThrowingRunEnd& operator=(const ThrowingRunEnd&) = delete;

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
