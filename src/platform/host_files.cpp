#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace ravlo {

namespace {

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISFIFO(mode)) return FileKind::Fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

FileStatus StatusFrom(int result, const struct stat& info) {
  FileStatus status;
  if (result != 0) {
    status.error = errno;
    return status;
  }
  status.kind = KindOf(info.st_mode);
  status.identity = {static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino)};
  status.permissions = static_cast<unsigned>(info.st_mode & 07777);
  status.owner = info.st_uid;
  status.group = info.st_gid;
  status.size = static_cast<std::int64_t>(info.st_size);
  return status;
}

// The longest chain of links the kernel follows (its MAXSYMLINKS).
constexpr int kMostLinksFollowed = 40;

}  // namespace

FileStatus HostFileStatus(const std::string& path) {
  struct stat info;
  const int result = stat(path.c_str(), &info);
  return StatusFrom(result, info);
}

FileStatus HostOpenFileStatus(int fd) {
  struct stat info;
  const int result = fstat(fd, &info);
  return StatusFrom(result, info);
}

std::string ParentDirectory(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

OpenedFile HostOpenFile(const std::string& path, OpenFor use, LastLink link) {
  int flags = use == OpenFor::Writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
  if (link == LastLink::Refuse) flags |= O_NOFOLLOW;
  OpenedFile opened;
  opened.fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (opened.fd < 0) opened.error = errno;
  return opened;
}

ReadBytes HostReadFile(int fd, void* into, std::size_t capacity) {
  for (;;) {
    const ssize_t got = read(fd, into, capacity);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

std::optional<std::int64_t> HostFileOffset(int fd) {
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return std::nullopt;
  return static_cast<std::int64_t>(at);
}

int HostSeekFile(int fd, std::int64_t offset) {
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

void HostWillReadInOrder(int fd) {
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

int HostCloseFile(int fd) {
  return close(fd) != 0 ? errno : 0;
}

int HostRemoveFile(const std::string& path) {
  return unlink(path.c_str()) != 0 ? errno : 0;
}

int HostMayWriteFile(const std::string& path) {
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 ? errno : 0;
}

std::optional<std::string> HostRealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

int HostLinksWeMayFollow(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < kMostLinksFollowed; ++depth) {
    struct stat link;
    if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return 0;
    if (link.st_uid != geteuid()) return EACCES;
    std::vector<char> target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
    const ssize_t size = readlink(current.c_str(), target.data(), target.size());
    if (size < 0 || static_cast<std::size_t>(size) >= target.size()) return EACCES;
    const std::string next(target.data(), static_cast<std::size_t>(size));
    current = next.front() == '/' ? next : ParentDirectory(current) + "/" + next;
  }
  return ELOOP;
}

TemporaryFile HostMakeTemporaryFile(const std::string& directory, const std::string& prefix) {
  TemporaryFile temp;
  temp.path = directory + "/" + prefix + "XXXXXX";
  temp.fd = mkostemp(temp.path.data(), O_CLOEXEC);
  if (temp.fd < 0) temp.error = errno;
  return temp;
}

void HostTakePermissionsAndOwner(int fd, const FileStatus& like) {
  fchmod(fd, static_cast<mode_t>(like.permissions));
  // Keeping the owner works only where the system allows it; the file stays ours otherwise.
  if (fchown(fd, static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group)) != 0) {
  }
}

void HostGiveNewFilePermissions(int fd) {
  // The umask can only be read by setting it: it is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

int HostSyncFile(int fd) {
  return fsync(fd) != 0 ? errno : 0;
}

int HostRenameFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
}

void HostSyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace ravlo
