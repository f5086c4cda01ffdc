#include "platform/host_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_run_directory.h"
#include "platform/host_signals.h"

namespace ravlo {

void HostPrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
  // Before any name is looked up: the directory the run acts on is the one it started in.
  HostHoldRunDirectory();
  HostIgnoreFileSizeSignal();
  HostInstallEndingSignals();
}

}  // namespace ravlo
