#include "platform/host_run_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ravlo {
namespace {

int gRunDirectory = -1;
std::string gRunDirectoryName;  // as getcwd gave it when the directory was taken

std::optional<std::string> CurrentName() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace

void HostHoldRunDirectory() {
  HostForgetRunDirectoryForTesting();
  const std::optional<std::string> name = CurrentName();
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

int HostRunDirectory() {
  return gRunDirectory;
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

void HostForgetRunDirectoryForTesting() {
  if (gRunDirectory >= 0) close(gRunDirectory);
  gRunDirectory = -1;
  gRunDirectoryName.clear();
}

}  // namespace ravlo
