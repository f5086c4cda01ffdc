// The vocabulary of a run's end: the numbered failures with their fixed messages, and EndRun,
// FailRun and BreakRun, which hand the end of the run to the handler that run control installs
// (tests install one that throws). Nothing here shows or closes anything itself.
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

// How a run ends: normally (EndRun), through a failure report (FailRun) or through a break at a
// prompt (BreakRun).
enum class RunEndKind { Normal, Failure, Break };

struct RunEnd {
  RunEndKind kind = RunEndKind::Normal;
  FailureCode code = FailureCode::IllegalFunctionCall;  // a Failure's code
  std::source_location where;                           // where a Failure was found
};

// 0 for a normal end and a break, 255 for a failure.
int ExitStatusOf(const RunEnd& end);
// The failure's number, 0 for a normal end and a break.
int FailureNumberOf(const RunEnd& end);

// Shows and closes what the end of a run needs, then ends the process (or, in tests, throws).
// It must not return; if it does, or no handler is installed, the process ends with the exit
// status at once. Returns the handler installed before.
using RunEndHandler = void (*)(const RunEnd& end);
RunEndHandler SetRunEndHandler(RunEndHandler handler);

// Ends the run with exit status 0.
[[noreturn]] void EndRun();

// Ends the run with the failure report and exit status 255.
[[noreturn]] void FailRun(FailureCode code,
                          std::source_location where = std::source_location::current());

// Ctrl-C at a prompt: "*Break*", exit status 0.
[[noreturn]] void BreakRun();

}  // namespace ravlo
