// Test support: GoogleTest fixtures whose tests end runs through RunEnded (run_end_capture.h).
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "support/run_end_capture.h"

namespace ravlo::testing {

// Installs `Handler` as the run-end handler for the life of a test.
template <RunEndHandler Handler>
class RunEndHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { runEnd_.emplace(Handler); }
  void TearDown() override { runEnd_.reset(); }

 private:
  std::optional<ScopedRunEndHandler> runEnd_;
};

// Runs end as the program's do, then throw RunEnded.
using ThrowingRunEndTest = RunEndHandlerTest<&ThrowRunEnded>;
// Runs end at once in RunEnded (tests of the vocabulary and the host layer).
using BareRunEndTest = RunEndHandlerTest<&ThrowRunEndedAtOnce>;

}  // namespace ravlo::testing
