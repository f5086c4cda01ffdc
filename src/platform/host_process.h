// What the process needs from its surroundings before anything else runs.
#pragma once

namespace ravlo {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that no file opened
// later takes its place (a listing written where console lines go). Then the working directory is
// held (host_run_directory.h), and the signals of the start are set (host_signals.h): SIGXFSZ
// ignored, so that a write beyond the file-size limit fails with EFBIG instead of killing the
// run, and every catchable signal that would end the process made to clean up first.
void HostPrepareProcess();

}  // namespace ravlo
