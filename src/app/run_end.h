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

}  // namespace ravlo
