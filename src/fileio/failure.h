// How a run ends: normally, through a failure report, or through a break at a prompt.
#pragma once

#include <source_location>

namespace ravlo {

enum class FailureCode : int {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  OutOfStringSpace = 14,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  BadFileMode = 54,
  FileAlreadyOpen = 55,
  DiskFull = 61,
  InputPastEnd = 62,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

// The fixed message of a code; "Unprintable error" for a code without one.
const char* FailureMessage(int code);

// "XXXX:XXXX": a location derived from the failing call site, so that different failing
// steps report different addresses.
const char* FailureAddress(const std::source_location& where);

// Closes all files and ends the process with exit status 0.
[[noreturn]] void EndRun();

// Writes the failure report to standard output, closes all files, waits for a key when both
// standard input and output are terminals, and ends the process with exit status 255.
[[noreturn]] void FailRun(FailureCode code,
                          std::source_location where = std::source_location::current());

// Ctrl-C at a prompt: "*Break*", all files closed, the key wait, exit status 0.
[[noreturn]] void BreakRun();

// Tests replace the process exit: the hook is called instead of ending the process (after the
// report has been written and the files closed) and must not return, typically by throwing.
using RunEndHook = void (*)(int exitStatus, int failureCode);
void SetRunEndHookForTesting(RunEndHook hook);

}  // namespace ravlo
