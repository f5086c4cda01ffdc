#include "app/run_end.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/failure_cause.h"
#include "base/text.h"
#include "console/console.h"
#include "console/diagnostics.h"
#include "fileio/failure_mapping.h"
#include "fileio/files.h"
#include "platform/host_console_output.h"
#include "platform/host_diagnostics.h"
#include "platform/host_process.h"

namespace ravlo {

namespace {

// The module the failure report names: the program is a single module, so every report names
// this one, padded with spaces to the report's module field of eight characters.
constexpr char kReportModule[] = "TOLMAN";
constexpr std::size_t kReportModuleWidth = 8;

// Set while a failure report is being written, so that a failure inside the report (the console
// itself failing) ends the process instead of recursing.
bool gReportingFailure = false;

// The report line being written, so that it still reaches standard error when standard output
// refuses it.
Text& PendingReport() {
  static Text report;
  return report;
}

// The close of a run that did not end normally: files being replaced are discarded, the console
// written out, and an interactive console waits for a key before the window can go.
void AbandonRun() {
  CloseAllFiles(/*abandon=*/true);
  FlushConsole();
  WaitForKeyIfInteractive();
  FlushConsole();
}

int ReportFailure(const RunEnd& end) {
  if (gReportingFailure) {
    // The report itself failed: the files have been or are being closed. When standard output
    // refused it, it goes to standard error; then the run ends.
    gReportingFailure = false;
    if (HostOutputFailed() && !PendingReport().empty())
      HostWriteConsoleLineToStandardError(PendingReport());
    return ExitStatusOf(end);
  }
  gReportingFailure = true;
  Text& report = PendingReport();
  report = FailureMessage(FailureNumberOf(end));
  report += " in module ";
  Text module = kReportModule;
  module.resize(kReportModuleWidth, ' ');
  report += module;
  report += " at address ";
  report += FailureAddress(end.where);
  // What failed and why, for the sysop, on standard error: the report's own words stay.
  ShowFailureDiagnostic(FailureMessage(FailureNumberOf(end)), FailureAddress(end.where));
  if (HostOutputFailed()) {
    // Standard output refused a line: the report cannot be shown, so it goes to standard error.
    HostWriteConsoleLineToStandardError(report);
    CloseAllFiles(/*abandon=*/true);
    gReportingFailure = false;
    return ExitStatusOf(end);
  }
  ShowLine("");
  ShowLine(report);
  AbandonRun();
  gReportingFailure = false;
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
      AbandonRun();
      break;
  }
  return ExitStatusOf(end);
}

void FailRunForConsoleError(int error) {
  // Met while a failure is being reported (the report's own lines refused): that report goes on,
  // to standard error, with its own cause.
  if (gReportingFailure) return;
  NoteFailureCause("standard output", Text("cannot be written (") + std::strerror(error) +
                                          "): the run's lines are lost");
  FailRun(fileio::FailureForErrno(error));
}

void PrepareProcessForRun() {
  HostPrepareProcess();
  HostSetOutputFailureHandler(&FailRunForConsoleError);
}

void FinishRunAndExit(const RunEnd& end) {
  const int status = FinishRun(end);
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace ravlo
