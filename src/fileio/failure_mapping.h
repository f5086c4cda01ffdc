// What the host reports, turned into the program's failure codes: the one place where host
// results (a path's problem, a command start, a refusal's errno) become numbered failures.
#pragma once

#include "base/failure.h"
#include "platform/dos_names.h"
#include "platform/host_commands.h"

namespace ravlo::fileio {

// The failure a name gives when the host cannot find or accept it (None is not a failure).
FailureCode FailureForPath(PathProblem problem);

// The failure of a command processor that could not be started (Ran is not a failure).
FailureCode FailureForStart(CommandStart start);

// The failure code of a system refusal (an errno value) to open, read or write a file.
FailureCode FailureForErrno(int error);

// The same for a refused open, where a missing file and a missing directory on its way give
// different failures: `inExistingDirectory` tells whether the file's directory is there.
FailureCode FailureForOpen(int error, bool inExistingDirectory);

}  // namespace ravlo::fileio
