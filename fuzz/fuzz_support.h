// Shared parts of the fuzz targets: the end of a run turned into an exception, console output
// captured instead of written, a scratch directory of the process, and how a finding is reported.
#pragma once

#include <string>
#include <string_view>

#include "base/failure.h"
#include "support/run_end_capture.h"
#include "support/scoped.h"

namespace ravlo::fuzz {

// What EndRun, FailRun or a break would have ended the process with.
using testing::RunEnded;

// Installs the throwing run-end handler, captures console output (returned, cleared on each call)
// and takes standard input from `input` (piped bytes; empty when null).
std::string& PrepareRun(const std::string* input = nullptr);

// A failure code the program knows: one of the table of failure messages.
bool IsKnownFailure(int code);

// The result of FailureOf for a run that ended with exit status 0 (EndRun, or a break).
inline constexpr int kEndedNormally = -1;

// Runs `step`; returns 0 when it returned, kEndedNormally when it ended the run with status 0,
// else the failure code it ended the run with. A run that ends with an unknown code, or with an
// exit status other than 0 or 255, is a finding.
template <typename Step>
int FailureOf(Step&& step);

// Reports what went wrong and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Finding(std::string_view what, std::string_view detail = {});

// A directory of this process, made on first use and kept for its life; the process's current
// directory is left alone.
const std::string& ScratchRoot();
// Makes `directory` the current directory until the object goes; libFuzzer's own paths (corpus,
// crash files) may be relative to the directory it started in.
class WorkingIn : public testing::ScopedWorkingDirectory {
 public:
  // Aborts when the directory cannot be entered.
  explicit WorkingIn(const std::string& directory);
};

// Removes everything inside `directory` (not the directory itself).
void EmptyDirectory(const std::string& directory);
// Writes the bytes exactly, creating parent directories below ScratchRoot as needed.
void WriteFile(const std::string& path, std::string_view bytes);
void MakeDirectories(const std::string& path);

template <typename Step>
int FailureOf(Step&& step) {
  try {
    step();
  } catch (const RunEnded& ended) {
    if (ended.exitStatus != 0 && ended.exitStatus != 255) Finding("exit status out of range");
    if (ended.exitStatus == 255 && !IsKnownFailure(ended.failureCode)) {
      Finding("failure code without a message", std::to_string(ended.failureCode));
    }
    return ended.exitStatus == 0 ? kEndedNormally : ended.failureCode;
  }
  return 0;
}

}  // namespace ravlo::fuzz
