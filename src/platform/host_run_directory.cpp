#include "platform/host_run_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_paths.h"

namespace ravlo {
namespace {

int gRunDirectory = -1;
std::string gRunDirectoryName;  // as getcwd gave it when the directory was taken

void ForgetRunDirectory() {
  if (gRunDirectory >= 0) close(gRunDirectory);
  gRunDirectory = -1;
  gRunDirectoryName.clear();
}

}  // namespace

void HostHoldRunDirectory() {
  ForgetRunDirectory();
  // With none held, the name getcwd gives now.
  const std::optional<std::string> name = HostWorkingDirectory();
  // Without a name nothing can be matched against it: names fail as they did before.
  if (!name || name->empty() || name->front() != '/') return;
  // O_PATH: a directory that may be searched but not read (mode 0311) is held all the same.
  int fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  // Kept above the standard descriptors, so that no console stream can land on it.
  if (fd >= 0 && fd <= STDERR_FILENO) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = moved;
  }
  if (fd < 0) return;
  gRunDirectory = fd;
  gRunDirectoryName = *name;
}

std::optional<std::string> HostRunDirectoryName() {
  if (gRunDirectory < 0) return std::nullopt;
  return gRunDirectoryName;
}

FileStatus HostRunDirectoryStatus() {
  if (gRunDirectory < 0) {
    FileStatus none;
    none.error = EBADF;
    return none;
  }
  return HostOpenFileStatus(gRunDirectory);
}

HostReached HostReach(const std::string& path) {
  if (gRunDirectory < 0) return {AT_FDCWD, path};
  if (path.empty() || path.front() != '/') return {gRunDirectory, path.empty() ? "." : path};
  const std::string& name = gRunDirectoryName;
  if (name == "/") return {gRunDirectory, path.size() == 1 ? "." : path.substr(1)};
  if (path.compare(0, name.size(), name) != 0) return {AT_FDCWD, path};
  if (path.size() == name.size()) return {gRunDirectory, "."};
  if (path[name.size()] != '/') return {AT_FDCWD, path};
  std::string rest = path.substr(name.size() + 1);
  return {gRunDirectory, rest.empty() ? "." : rest};
}

int HostStatReached(const std::string& path, struct stat& info) {
  const HostReached reached = HostReach(path);
  return fstatat(reached.at, reached.path.c_str(), &info, 0);
}

int HostLstatReached(const std::string& path, struct stat& info) {
  const HostReached reached = HostReach(path);
  return fstatat(reached.at, reached.path.c_str(), &info, AT_SYMLINK_NOFOLLOW);
}

}  // namespace ravlo
