#include "fileio/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/failure.h"
#include "fileio/file_diagnostics.h"
#include "fileio/file_table.h"
#include "fileio/host_failures.h"
#include "platform/host_io.h"
#include "platform/host_paths.h"
#include "platform/host_signals.h"

namespace ravlo {

namespace fileio {

namespace {

// An entry is made when its number is first opened and kept, with its read buffer, for the next
// file under that number: a run sets up no table it does not use, and gives no memory back to
// the system between its files only to take it again.
std::array<std::unique_ptr<FileEntry>, kHighestFileNumber + 1> gFileTable;

bool IsOpen(int number) {
  return gFileTable[number] != nullptr && gFileTable[number]->open;
}

bool ValidNumber(int number) {
  return number >= kLowestFileNumber && number <= kHighestFileNumber;
}

std::string ParentDirectory(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A missing file and a missing directory on its way give different failures.
FailureCode OpenFailure(int error, const std::string& path, FileMode mode) {
  if (error == ENOENT) {
    if (mode == FileMode::ForReading && IsDirectory(ParentDirectory(path))) {
      return FailureCode::FileNotFound;
    }
    return FailureCode::PathNotFound;
  }
  return FailureForErrno(error);
}

// Hands every pending byte to the system. Returns 0, or the errno of the refusal.
int WritePending(FileEntry& file) {
  // A partial write is retried for the rest, and the retry reports why the system stopped.
  const int error = WriteAllBytes(file.fd, file.pending);
  file.pending.clear();
  return error;
}

// Closes the descriptor and frees the number; a replacement not yet committed is discarded.
void Release(FileEntry& file) {
  HostForgetFile(file.signalSlot);
  if (file.fd >= 0) close(file.fd);
  if (!file.tempPath.empty()) unlink(file.tempPath.c_str());
  auto buffer = std::move(file.buffer);
  buffer.clear();
  file = FileEntry();
  file.buffer = std::move(buffer);
}

[[noreturn]] void FailAndRelease(FileEntry& file, int error, std::source_location where) {
  NoteRefusal(file.name, file.path, error);
  Release(file);
  FailRun(FailureForErrno(error), where);
}

// Makes a rename durable; failure here loses nothing that the rename has not already done.
void SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

mode_t NewFilePermissions() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A write follows a symbolic link only when the running user owns it (the rule of the kernel's
// protected symlinks): a link another user left in a shared directory must not make us overwrite
// a file of ours, or of anyone, that it points to. Every link of a chain is checked. Returns 0,
// or the errno that refuses the write.
int LinksWeMayFollow(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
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

// Only a regular file is read or written: a FIFO would block the run and a device such as
// /dev/zero would never end.
bool IsRegularFile(const struct stat& status) {
  return S_ISREG(status.st_mode);
}

// A write at `path` through a link that is not ours to follow ends the run.
void RefuseLinksNotOurs(const Text& name, const std::string& path, std::source_location where) {
  if (const int refusal = LinksWeMayFollow(path); refusal != 0) {
    NoteRefusal(name, path,
                Text("is reached through a link that is not ours to follow (") +
                    std::strerror(refusal) + ")");
    FailRun(FailureForErrno(refusal), where);
  }
}

// Why a name that is not a regular file is refused, for the sysop.
Text KindOfNonFile(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return "is a directory, not a file";
  if (S_ISFIFO(status.st_mode)) return "is a FIFO, not a file";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "is a device, not a file";
  if (S_ISSOCK(status.st_mode)) return "is a socket, not a file";
  return "is not a regular file";
}

// A name that is not a regular file ends the run.
[[noreturn]] void RefuseNonFile(const Text& name, const std::string& path,
                                const struct stat& status, std::source_location where) {
  NoteRefusal(name, path, KindOfNonFile(status));
  FailRun(FailureCode::PathFileAccessError, where);
}

// ForReplacing: a temporary file in the target's directory, with the permissions the target
// has (or a new file would get).
void OpenReplacement(FileEntry& file, const std::string& path, std::source_location where) {
  std::string target = path;
  RefuseLinksNotOurs(file.name, path, where);
  struct stat status;
  const bool exists = stat(path.c_str(), &status) == 0;
  if (exists) {
    if (!IsRegularFile(status)) RefuseNonFile(file.name, path, status, where);
    // A link is followed so that the file it names is replaced, not the link.
    char* real = realpath(path.c_str(), nullptr);
    if (real != nullptr) {
      target = real;
      std::free(real);
    }
    // Replacing needs what writing in place needs: a file we may write.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      const int error = errno;
      NoteRefusal(file.name, target, Text("cannot be written (") + std::strerror(error) + ")");
      FailRun(FailureForErrno(error), where);
    }
  } else if (errno != ENOENT) {
    const int error = errno;
    NoteRefusal(file.name, path, error);
    FailRun(OpenFailure(error, path, FileMode::ForReplacing), where);
  }
  std::string temp = ParentDirectory(target) + "/.ravlo-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  // SIGTERM, SIGHUP or SIGINT now leaves the old file and no temporary one.
  if (fd >= 0) file.signalSlot = HostRemoveFileAtSignal(temp);
  if (fd < 0) {
    const int error = errno;
    NoteRefusal(file.name, target,
                "no new file can be made in " + ParentDirectory(target) + " (" +
                    std::strerror(error) + ")");
    FailRun(OpenFailure(error, target, FileMode::ForReplacing), where);
  }
  if (exists) {
    fchmod(fd, status.st_mode & 07777);
    // Keeping the owner works only where the system allows it; the file stays ours otherwise.
    if (fchown(fd, status.st_uid, status.st_gid) != 0) {
    }
    file.hasIdentity = true;
    file.device = status.st_dev;
    file.inode = status.st_ino;
  } else {
    fchmod(fd, NewFilePermissions());
  }
  file.fd = fd;
  file.path = target;
  file.tempPath = temp;
}

void CommitReplacement(FileEntry& file, std::source_location where) {
  int error = WritePending(file);
  if (error == 0 && fsync(file.fd) != 0) error = errno;
  if (close(file.fd) != 0 && error == 0) error = errno;
  file.fd = -1;
  if (error == 0 && rename(file.tempPath.c_str(), file.path.c_str()) != 0) error = errno;
  if (error != 0) FailAndRelease(file, error, where);
  file.tempPath.clear();
  SyncDirectory(ParentDirectory(file.path));
  Release(file);
}

}  // namespace

FileEntry* FindOpenFile(int number) {
  if (!ValidNumber(number) || !IsOpen(number)) return nullptr;
  return gFileTable[number].get();
}

FileEntry& FileForReading(int number, std::source_location where) {
  FileEntry* file = FindOpenFile(number);
  if (file == nullptr) FailRun(FailureCode::BadFileNameOrNumber, where);
  if (file->mode != FileMode::ForReading) FailRun(FailureCode::InputPastEnd, where);
  return *file;
}

std::size_t ReadFromFile(FileEntry& file, void* into, std::size_t capacity,
                         std::source_location where) {
  for (;;) {
    const ssize_t got = read(file.fd, into, capacity);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      NoteRefusal(file.name, file.path, error);
      FailRun(FailureForErrno(error), where);
    }
    if (got == 0) file.endOfFile = true;
    return static_cast<std::size_t>(got);
  }
}

bool FillBlock(FileEntry& file, std::source_location where) {
  if (file.endOfFile) return false;
  if (file.buffer.size() != kBlockSize) file.buffer.resize(kBlockSize);
  file.position = 0;
  file.filled = 0;  // nothing of the old block is left, also when the read fails
  file.filled = ReadFromFile(file, file.buffer.data(), kBlockSize, where);
  return file.filled > 0;
}

void OpenResolvedFile(int number, const Text& name, const std::string& path, FileMode mode,
                      std::source_location where, bool ownFileOnly) {
  if (!ValidNumber(number) || name.empty()) FailRun(FailureCode::BadFileNameOrNumber, where);
  if (IsOpen(number)) FailRun(FailureCode::FileAlreadyOpen, where);

  // The same file under two numbers is refused when either of them writes it; checked before
  // opening, as opening for writing empties the file.
  // Its identity is looked up only when some other file is open: a run takes its files one at
  // a time, so that nearly always costs nothing.
  struct stat status;
  bool looked = false;
  bool exists = false;
  for (const std::unique_ptr<FileEntry>& entry : gFileTable) {
    if (entry == nullptr || !entry->open) continue;
    const FileEntry& other = *entry;
    if (!looked) {
      exists = stat(path.c_str(), &status) == 0;
      looked = true;
    }
    const bool sameFile =
        other.path == path || (exists && other.hasIdentity && other.device == status.st_dev &&
                               other.inode == status.st_ino);
    if (sameFile && (other.mode != FileMode::ForReading || mode != FileMode::ForReading)) {
      FailRun(FailureCode::FileAlreadyOpen, where);
    }
  }

  if (gFileTable[number] == nullptr) gFileTable[number] = std::make_unique<FileEntry>();
  FileEntry file;
  file.buffer = std::move(gFileTable[number]->buffer);
  file.mode = mode;
  file.name = name;
  file.path = path;
  if (mode == FileMode::ForReplacing) {
    OpenReplacement(file, path, where);
  } else {
    int flags = O_RDONLY;
    if (mode == FileMode::ForWriting) {
      RefuseLinksNotOurs(name, path, where);
      // Emptying is the open's own doing: anything but a regular file is refused before it.
      if (exists && !IsRegularFile(status)) RefuseNonFile(name, path, status, where);
      flags = O_WRONLY | O_CREAT | O_TRUNC;
    }
    // The program's own file is never reached through a link.
    if (ownFileOnly) flags |= O_NOFOLLOW;
    // Without blocking: a FIFO opens at once and is then refused like any other special file.
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      NoteRefusal(name, path, error);
      FailRun(OpenFailure(error, path, mode), where);
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !IsRegularFile(opened)) {
      close(fd);
      RefuseNonFile(name, path, opened, where);
    }
    // O_NONBLOCK stays: it changes nothing for a regular file.
    file.fd = fd;
    file.hasIdentity = true;
    file.device = opened.st_dev;
    file.inode = opened.st_ino;
  }
  file.open = true;
  *gFileTable[number] = std::move(file);
}

}  // namespace fileio

using fileio::FileEntry;

namespace {

void OpenByName(int number, const Text& name, FileMode mode, PathUse use, bool ownFileOnly,
                std::source_location where) {
  if (!fileio::ValidNumber(number) || name.empty()) {
    FailRun(FailureCode::BadFileNameOrNumber, where);
  }
  if (fileio::FindOpenFile(number) != nullptr) FailRun(FailureCode::FileAlreadyOpen, where);
  const HostPath host = ResolveFileName(name, use);
  if (host.problem != PathProblem::None) {
    fileio::NotePathFailure(name, host);
    FailRun(fileio::FailureForPath(host.problem), where);
  }
  fileio::OpenResolvedFile(number, name, host.path, mode, where, ownFileOnly);
}

}  // namespace

void OpenFile(int number, const Text& name, FileMode mode, std::source_location where) {
  OpenByName(number, name, mode,
             mode == FileMode::ForReading ? PathUse::ExistingFile : PathUse::NewOrExisting, false,
             where);
}

void OpenOwnFile(int number, const Text& name, std::source_location where) {
  OpenByName(number, name, FileMode::ForReading, PathUse::FileToDelete, true, where);
}

void CloseFile(int number, std::source_location where) {
  FileEntry* file = fileio::FindOpenFile(number);
  if (file == nullptr) return;
  switch (file->mode) {
    case FileMode::ForReading:
      fileio::Release(*file);
      return;
    case FileMode::ForWriting: {
      int error = fileio::WritePending(*file);
      if (close(file->fd) != 0 && error == 0) error = errno;
      file->fd = -1;
      if (error != 0) fileio::FailAndRelease(*file, error, where);
      fileio::Release(*file);
      return;
    }
    case FileMode::ForReplacing:
      fileio::CommitReplacement(*file, where);
      return;
  }
}

void CloseAllFiles(bool abandon) {
  for (int number = fileio::kLowestFileNumber; number <= fileio::kHighestFileNumber; ++number) {
    FileEntry* file = fileio::FindOpenFile(number);
    if (file == nullptr) continue;
    if (!abandon) {
      CloseFile(number);
    } else {
      // A failing run still writes out what it wrote in place, but commits no replacement.
      if (file->mode == FileMode::ForWriting) fileio::WritePending(*file);
      fileio::Release(*file);
    }
  }
}

bool AtEnd(int number, std::source_location where) {
  FileEntry* file = fileio::FindOpenFile(number);
  if (file == nullptr) FailRun(FailureCode::BadFileNameOrNumber, where);
  if (file->mode != FileMode::ForReading) FailRun(FailureCode::BadFileMode, where);
  return fileio::PeekByte(*file, where) == fileio::kNoByte;
}

void WriteLine(int number, const Text& text, std::source_location where) {
  FileEntry* file = fileio::FindOpenFile(number);
  if (file == nullptr) FailRun(FailureCode::BadFileNameOrNumber, where);
  if (file->mode == FileMode::ForReading) FailRun(FailureCode::BadFileMode, where);
  file->pending += text;
  file->pending += "\r\n";
  if (file->pending.size() >= kBlockSize) {
    const int error = fileio::WritePending(*file);
    if (error != 0) fileio::FailAndRelease(*file, error, where);
  }
}

}  // namespace ravlo
