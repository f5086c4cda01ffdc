// Test support: a GoogleTest fixture whose tests end runs through RunEnded (run_end_capture.h).
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "support/run_end_capture.h"

namespace ravlo::testing {

// Installs the throwing run-end handler for the life of a test.
class RunEndHookTest : public ::testing::Test {
 protected:
  void SetUp() override { runEnd_.emplace(); }
  void TearDown() override { runEnd_.reset(); }

 private:
  std::optional<ThrowingRunEnd> runEnd_;
};

}  // namespace ravlo::testing
