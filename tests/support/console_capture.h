// Test support: console output captured as bytes, piped input fed from a string, and the end of
// a run turned into an exception (RunEnded, FailureOf). Usable by the tests of every part that
// writes to the console.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/host_console_capture.h"
#include "platform/host_console_input.h"
#include "platform/host_diagnostics.h"
#include "support/run_end_capture.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {

class ConsoleCaptureTest : public ::testing::Test {
 protected:
  // Starts a fresh capture: output empty, colours 7 on 0, cursor in column 1.
  void Capture(bool asTerminal, const std::string& codeset = "UTF-8") {
    output.clear();
    SetOutputCaptureForTesting(&output, asTerminal, codeset);
  }
  // Standard input becomes these piped bytes.
  void Input(const std::string& bytes) {
    input = bytes;
    SetInputForTesting(&input);
  }
  void SetUp() override {
    runEnd_.emplace(&ThrowRunEnded);
    Capture(false);
    Input("");
    SetDiagnosticCaptureForTesting(&diagnostics);
  }
  void TearDown() override {
    runEnd_.reset();
    SetOutputCaptureForTesting(nullptr);
    SetInputForTesting(nullptr);
    SetDiagnosticCaptureForTesting(nullptr);
  }

  std::string output;
  std::string input;
  std::string diagnostics;  // what went to standard error

 private:
  std::optional<ScopedRunEndHandler> runEnd_;
};

}  // namespace ravlo::testing
