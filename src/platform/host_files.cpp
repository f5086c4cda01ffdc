/*
 * Wraps the Linux file calls for the host layer, turning each outcome into a value or an errno,
 * with 0 for success. Calls that take a path first pass it through HostReach and hand the
 * resulting descriptor and path to an *at call, so a look-up follows the run's held directory;
 * calls that take a descriptor go straight to the kernel. Link chains are walked one step at a
 * time by NextInChain, for HostLinkTarget and HostLinksWeMayFollow. The functions from
 * HostMakeTemporaryFile on supply the steps for replacing a file: create beside it, set
 * permissions, sync, rename, sync the directory.
 */
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/host_run_directory.h"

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

// Reads errno when result is not 0, so nothing that could change errno may come between the stat
// call and this one. On failure info is left unread, as the call may not have filled it.
FileStatus StatusFrom(int result, const struct stat& info) {
  FileStatus status;
  if (result != 0) {
    status.error = errno;
    return status;
  }
  status.kind = KindOf(info.st_mode);
  status.identity = {static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino)};
  // Keeps the permission bits with setuid, setgid and sticky, and drops the file type: mode
  // 0100644 gives 0644.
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
  const int result = HostStatReached(path, info);
  return StatusFrom(result, info);
}

FileStatus HostOpenFileStatus(int fd) {
  struct stat info;
  const int result = fstat(fd, &info);
  return StatusFrom(result, info);
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/", and "b" gives ".", so the result can
// be joined with a slash and a name.
std::string ParentDirectory(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opening for writing empties an existing file at once. O_NONBLOCK keeps the open of a FIFO from
// waiting for its other end, and O_NOCTTY keeps a terminal from becoming the controlling one.
// LastLink::Refuse concerns the final component only; links earlier in the path are still
// followed.
OpenedFile HostOpenFile(const std::string& path, OpenFor use, LastLink link) {
  int flags = use == OpenFor::Writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
  if (link == LastLink::Refuse) flags |= O_NOFOLLOW;
  OpenedFile opened;
  const HostReached reached = HostReach(path);
  opened.fd =
      openat(reached.at, reached.path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (opened.fd < 0) opened.error = errno;
  return opened;
}

// One read, repeated only when a signal interrupts it. It may return fewer bytes than capacity; 0
// bytes with error 0 is the end of the file.
ReadBytes HostReadFile(int fd, void* into, std::size_t capacity) {
  for (;;) {
    const ssize_t got = read(fd, into, capacity);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

// Leaves the descriptor's own offset where it was, unlike HostReadFile.
ReadBytes HostReadFileAt(int fd, void* into, std::size_t capacity, std::int64_t offset) {
  for (;;) {
    const ssize_t got = pread(fd, into, capacity, static_cast<off_t>(offset));
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

// Gives nothing for a descriptor that cannot seek, such as a pipe.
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

// Not repeated after EINTR: Linux has released the descriptor by then, and its number may already
// belong to another file.
int HostCloseFile(int fd) {
  return close(fd) != 0 ? errno : 0;
}

int HostRemoveFile(const std::string& path) {
  const HostReached reached = HostReach(path);
  return unlinkat(reached.at, reached.path.c_str(), 0) != 0 ? errno : 0;
}

int HostMayWriteFile(const std::string& path) {
  const HostReached reached = HostReach(path);
  // AT_EACCESS asks for the effective user and group, which an open would use, rather than the
  // real ones.
  return faccessat(reached.at, reached.path.c_str(), W_OK, AT_EACCESS) != 0 ? errno : 0;
}

std::optional<std::string> HostRealPath(const std::string& path) {
  // Under the run's directory the links are followed from the held directory, whatever its
  // name is now; the result is named from the name it had.
  if (HostReach(path).at != AT_FDCWD) return HostLinkTarget(path);
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string resolved = real;
  // realpath allocated the buffer with malloc, so it is copied and then freed here.
  std::free(real);
  return resolved;
}

namespace {

// Where the link at `path` points, joined to the link's directory when it is relative; nothing
// when `path` is no link. `link` is what lstat says of it.
std::optional<std::string> NextInChain(const std::string& path, const struct stat& link,
                                       int& error) {
  error = 0;
  if (!S_ISLNK(link.st_mode)) return std::nullopt;
  // One byte more than the link's stated length, so that a full buffer reveals a target that grew
  // since the lstat: length 5 gives 6 bytes, and reading 6 is an error. A stated length of 0, as
  // links in /proc have, gets 256 bytes.
  std::vector<char> target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
  const HostReached reached = HostReach(path);
  const ssize_t size = readlinkat(reached.at, reached.path.c_str(), target.data(), target.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= target.size()) {
    error = EACCES;
    return std::nullopt;
  }
  const std::string next(target.data(), static_cast<std::size_t>(size));
  // For a link "a/l", the target "b" becomes "a/b" and "/b" stays as it is.
  return next.front() == '/' ? next : ParentDirectory(path) + "/" + next;
}

}  // namespace

// Gives nothing when a step cannot be looked up, so a dangling link has no target, and nothing
// when the chain is too long.
std::optional<std::string> HostLinkTarget(const std::string& path) {
  std::string current = path;
  // Each link of the longest chain is followed, and what the last one names looked at.
  for (int depth = 0; depth <= kMostLinksFollowed; ++depth) {
    struct stat link;
    if (HostLstatReached(current, link) != 0) return std::nullopt;
    int error = 0;
    std::optional<std::string> next = NextInChain(current, link, error);
    if (error != 0) return std::nullopt;
    if (!next) return current;
    current = std::move(*next);
  }
  return std::nullopt;
}

// Returns 0 when the chain ends at something that is no link or does not exist, and EACCES at the
// first link not owned by the effective user.
int HostLinksWeMayFollow(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth <= kMostLinksFollowed; ++depth) {
    struct stat link;
    if (HostLstatReached(current, link) != 0 || !S_ISLNK(link.st_mode)) return 0;
    if (link.st_uid != geteuid()) return EACCES;
    int error = 0;
    std::optional<std::string> next = NextInChain(current, link, error);
    if (error != 0) return error;
    // Here next holds a value: the link check above passed and no error was reported.
    current = std::move(*next);
  }
  return ELOOP;
}

TemporaryFile HostMakeTemporaryFile(const std::string& directory, const std::string& prefix) {
  // mkostemp's rule, made through the held directory: six characters of our choice, the file
  // created exclusively, readable and writable by its owner only.
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  TemporaryFile temp;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^
                       (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                       (static_cast<std::uint64_t>(getpid()) << 40);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      // The high bits are taken because the low bits of such a generator repeat after short
      // cycles; the subtraction leaves out the string's closing NUL.
      name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
    }
    temp.path = directory + "/" + name;
    const HostReached reached = HostReach(temp.path);
    temp.fd = openat(reached.at, reached.path.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name already taken is worth another try; other errors would recur, and errno still
    // holds the last one below.
    if (temp.fd >= 0 || errno != EEXIST) break;
  }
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
  fchmod(fd, 0600 & ~mask);
}

int HostSyncFile(int fd) {
  return fsync(fd) != 0 ? errno : 0;
}

int HostRenameFile(const std::string& from, const std::string& to) {
  const HostReached source = HostReach(from);
  const HostReached target = HostReach(to);
  return renameat(source.at, source.path.c_str(), target.at, target.path.c_str()) != 0 ? errno : 0;
}

// Makes a rename in the directory last through a crash; failures go unreported.
void HostSyncDirectory(const std::string& directory) {
  const HostReached reached = HostReach(directory);
  const int fd = openat(reached.at, reached.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace ravlo
