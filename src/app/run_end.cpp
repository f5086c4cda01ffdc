#include "app/run_end.h"

#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "console/console.h"
#include "console/diagnostics.h"
#include "fileio/files.h"

namespace ravlo {

namespace {

// Set while a failure report is being written, so that a failure inside the report (the console
// itself failing) ends the process instead of recursing.
bool reportingFailure = false;

int ReportFailure(const RunEnd& end) {
  if (reportingFailure) {
    // The report itself failed: the files have been or are being closed; just end.
    reportingFailure = false;
    return ExitStatusOf(end);
  }
  reportingFailure = true;
  Text report = FailureMessage(FailureNumberOf(end));
  report += " in module ";
  Text module = "TOLMAN";
  module.resize(8, ' ');
  report += module;
  report += " at address ";
  report += FailureAddress(end.where);
  // What failed and why, for the sysop, on standard error: the report's own words stay.
  ShowFailureDiagnostic(FailureMessage(FailureNumberOf(end)), FailureAddress(end.where));
  ShowLine("");
  ShowLine(report);
  CloseAllFiles(/*abandon=*/true);
  FlushConsole();
  WaitForKeyIfInteractive();
  FlushConsole();
  reportingFailure = false;
  return ExitStatusOf(end);
}

}  // namespace

int FinishRun(const RunEnd& end) {
  switch (end.kind) {
    case RunEndKind::Normal:
      CloseAllFiles();
      FlushConsole();
      break;
    case RunEndKind::Failure:
      return ReportFailure(end);
    case RunEndKind::Break:
      ShowLine("*Break*");
      CloseAllFiles(/*abandon=*/true);
      FlushConsole();
      WaitForKeyIfInteractive();
      FlushConsole();
      break;
  }
  return ExitStatusOf(end);
}

void FinishRunAndExit(const RunEnd& end) {
  const int status = FinishRun(end);
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace ravlo
