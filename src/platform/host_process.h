// What the process needs from its surroundings before anything else runs.
#pragma once

namespace ravlo {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that no file opened
// later takes its place (a listing written where console lines go), and ignores SIGXFSZ, so
// that a write beyond the file-size limit fails with EFBIG instead of killing the run. Installs
// the handling of SIGTERM, SIGHUP and SIGINT (host_signals.h).
void HostPrepareProcess();

// Whether SIGXFSZ had its default action when the program started: a command run later gets
// the disposition the program was given, not the one it uses itself.
bool HostFileSizeSignalWasDefault();

}  // namespace ravlo
