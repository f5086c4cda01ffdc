// Test support: turns the end of a run into an exception that tests can catch.
#pragma once

#include <gtest/gtest.h>

#include "fileio/failure.h"

namespace ravlo::testing {

struct RunEnded {
  int exitStatus;
  int failureCode;
};

inline void ThrowRunEnded(int exitStatus, int failureCode) {
  throw RunEnded{exitStatus, failureCode};
}

// Installs the throwing hook for the life of a test.
class RunEndHookTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRunEndHookForTesting(&ThrowRunEnded); }
  void TearDown() override { SetRunEndHookForTesting(nullptr); }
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
