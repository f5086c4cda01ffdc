#include "platform/host_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_run_directory.h"

namespace ravlo {

DirectoryRead ReadDirectoryEntries(const std::string& path, EntryTaker take, void* context) {
  DirectoryRead result;
  // The flags opendir opens with, through the run's own directory as every look-up is.
  const HostReached reached = HostReach(path);
  const int fd =
      openat(reached.at, reached.path.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    result.openError = errno;
    return result;
  }
  // As large as the C library's own directory buffer: a small directory in one read. Not on the
  // stack, which may be as small as 64 KiB; directories are read on the main thread only.
  alignas(dirent64) static char buffer[32768];
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) result.readError = errno;
    if (got <= 0) break;
    // The records are packed and aligned, each d_reclen bytes long, as readdir takes them.
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      take(context, std::string_view(entry->d_name, std::strlen(entry->d_name)));
      at += entry->d_reclen;
    }
  }
  close(fd);
  return result;
}

}  // namespace ravlo
