#include "platform/host_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace ravlo {

int WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor the parent left non-blocking (a shared pipe, a terminal) that is full for
      // now: wait until it takes bytes again, as a blocking one would. An error or a hang-up
      // there is told by the next write.
      struct pollfd writable = {fd, POLLOUT, 0};
      int ready;
      do {
        ready = poll(&writable, 1, -1);
      } while (ready < 0 && errno == EINTR);
      if (ready < 0) return errno;
      continue;
    }
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace ravlo
