// The end of a run as the sysop sees it: the report line of a failure, "*Break*" of a break,
// every file closed, the console written out, and the key wait of an interactive console.
#pragma once

#include "base/failure.h"

namespace ravlo {

// Shows and closes what `end` needs; returns the exit status. A failure met while a failure
// report is being written (the console itself failing) shows nothing more.
int FinishRun(const RunEnd& end);

// The program's run-end handler: FinishRun, then the process ends with the exit status.
[[noreturn]] void FinishRunAndExit(const RunEnd& end);

// Standard output refused a write with `error`: the run ends with the failure of that error,
// whose report then goes to standard error. While a failure is being reported it returns, and
// that report goes to standard error instead.
void FailRunForConsoleError(int error);

// Before anything else: closed standard descriptors opened on /dev/null, SIGXFSZ ignored (so a
// file-size limit is a failed write), and a refused console write made the end of the run.
void PrepareProcessForRun();

}  // namespace ravlo
