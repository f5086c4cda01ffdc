#include "platform/host_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ravlo {

DirectoryRead ReadDirectoryEntries(const std::string& path, EntryTaker take, void* context) {
  DirectoryRead result;
  // The flags opendir opens with.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    result.openError = errno;
    return result;
  }
  // As large as the C library's own directory buffer: a small directory in one read.
  alignas(dirent64) char buffer[32768];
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
