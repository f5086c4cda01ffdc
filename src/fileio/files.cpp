#include "fileio/files.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "base/failure.h"
#include "fileio/failure_mapping.h"
#include "fileio/file_diagnostics.h"
#include "fileio/file_table.h"
#include "platform/host_files.h"
#include "platform/host_io.h"
#include "platform/host_paths.h"
#include "platform/host_signals.h"

namespace ravlo {

namespace fileio {

namespace {

// A file being replaced is written under this name and six characters more beside its target.
constexpr const char* kReplacementPrefix = ".ravlo-";

bool IsDirectory(const std::string& path) {
  const FileStatus status = HostFileStatus(path);
  return status.error == 0 && status.kind == FileKind::Directory;
}

// A file to read is missing itself only when its directory is there; whatever is missing when a
// file is written is a directory on its way.
FailureCode OpenFailure(int error, const std::string& path, FileMode mode) {
  return FailureForOpen(error, mode == FileMode::ForReading && IsDirectory(ParentDirectory(path)));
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
  if (file.fd >= 0) HostCloseFile(file.fd);
  if (!file.tempPath.empty()) HostRemoveFile(file.tempPath);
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

// Only a regular file is read or written: a FIFO would block the run and a device such as
// /dev/zero would never end.
bool IsRegularFile(const FileStatus& status) {
  return status.kind == FileKind::Regular;
}

// A write at `path` through a link that is not ours to follow (a link another user left in a
// shared directory, pointing at a file of ours or of anyone) ends the run.
void RefuseLinksNotOurs(const Text& name, const std::string& path, std::source_location where) {
  if (const int refusal = HostLinksWeMayFollow(path); refusal != 0) {
    NoteRefusal(name, path,
                Text("is reached through a link that is not ours to follow (") +
                    std::strerror(refusal) + ")");
    FailRun(FailureForErrno(refusal), where);
  }
}

// Why a name that is not a regular file is refused, for the sysop.
Text KindOfNonFile(const FileStatus& status) {
  switch (status.kind) {
    case FileKind::Directory:
      return "is a directory, not a file";
    case FileKind::Fifo:
      return "is a FIFO, not a file";
    case FileKind::Device:
      return "is a device, not a file";
    case FileKind::Socket:
      return "is a socket, not a file";
    case FileKind::Regular:
    case FileKind::Other:
      break;
  }
  return "is not a regular file";
}

// A name that is not a regular file ends the run.
[[noreturn]] void RefuseNonFile(const Text& name, const std::string& path, const FileStatus& status,
                                std::source_location where) {
  NoteRefusal(name, path, KindOfNonFile(status));
  FailRun(FailureCode::PathFileAccessError, where);
}

// ForReplacing: a temporary file in the target's directory, readable and writable by this user
// only while it is written; it takes the target's permissions when it is committed.
void OpenReplacement(FileEntry& file, const std::string& path, std::source_location where) {
  std::string target = path;
  RefuseLinksNotOurs(file.name, path, where);
  const FileStatus status = HostFileStatus(path);
  const bool exists = status.error == 0;
  if (exists) {
    if (!IsRegularFile(status)) RefuseNonFile(file.name, path, status, where);
    // A link is followed so that the file it names is replaced, not the link.
    if (std::optional<std::string> real = HostRealPath(path)) target = std::move(*real);
    // Replacing needs what writing in place needs: a file we may write.
    if (const int error = HostMayWriteFile(target); error != 0) {
      NoteRefusal(file.name, target, Text("cannot be written (") + std::strerror(error) + ")");
      FailRun(FailureForErrno(error), where);
    }
  } else if (status.error != ENOENT) {
    NoteRefusal(file.name, path, status.error);
    FailRun(OpenFailure(status.error, path, FileMode::ForReplacing), where);
  }
  const TemporaryFile temp = HostMakeTemporaryFile(ParentDirectory(target), kReplacementPrefix);
  // SIGTERM, SIGHUP or SIGINT now leaves the old file and no temporary one.
  if (temp.fd >= 0) file.signalSlot = HostRemoveFileAtSignal(temp.path);
  if (temp.fd < 0) {
    NoteRefusal(file.name, target,
                "no new file can be made in " + ParentDirectory(target) + " (" +
                    std::strerror(temp.error) + ")");
    FailRun(OpenFailure(temp.error, target, FileMode::ForReplacing), where);
  }
  file.replaced = status;
  if (exists) {
    file.hasIdentity = true;
    file.identity = status.identity;
  }
  file.fd = temp.fd;
  file.path = target;
  file.tempPath = temp.path;
}

void CommitReplacement(FileEntry& file, std::source_location where) {
  int error = WritePending(file);
  // Written whole: now it may be what the old file was to others (a new one is this user's).
  if (error == 0) {
    if (file.replaced.error == 0) {
      HostTakePermissionsAndOwner(file.fd, file.replaced);
    } else {
      HostGiveNewFilePermissions(file.fd);
    }
  }
  if (error == 0) error = HostSyncFile(file.fd);
  if (const int closed = HostCloseFile(file.fd); error == 0) error = closed;
  file.fd = -1;
  if (error == 0) error = HostRenameFile(file.tempPath, file.path);
  if (error != 0) FailAndRelease(file, error, where);
  file.tempPath.clear();
  HostSyncDirectory(ParentDirectory(file.path));
  Release(file);
}

}  // namespace

void OpenResolvedFile(int number, const Text& name, const std::string& path, FileMode mode,
                      std::source_location where, bool ownFileOnly) {
  if (!ValidFileNumber(number) || name.empty()) FailRun(FailureCode::BadFileNameOrNumber, where);
  if (FindOpenFile(number) != nullptr) FailRun(FailureCode::FileAlreadyOpen, where);

  // The same file under two numbers is refused when either of them writes it; checked before
  // opening, as opening for writing empties the file.
  // Its identity is looked up only when some other file is open: a run takes its files one at
  // a time, so that nearly always costs nothing.
  FileStatus status;
  bool looked = false;
  bool exists = false;
  for (int open = kLowestFileNumber; open <= HighestNumberWithEntry(); ++open) {
    const FileEntry* entry = FindOpenFile(open);
    if (entry == nullptr) continue;
    const FileEntry& other = *entry;
    if (!looked) {
      status = HostFileStatus(path);
      exists = status.error == 0;
      looked = true;
    }
    const bool sameFile =
        other.path == path || (exists && other.hasIdentity && other.identity == status.identity);
    if (sameFile && (other.mode != FileMode::ForReading || mode != FileMode::ForReading)) {
      FailRun(FailureCode::FileAlreadyOpen, where);
    }
  }

  FileEntry& entry = TableEntry(number);
  FileEntry file;
  file.buffer = std::move(entry.buffer);
  file.mode = mode;
  file.name = name;
  file.path = path;
  if (mode == FileMode::ForReplacing) {
    OpenReplacement(file, path, where);
  } else {
    OpenFor use = OpenFor::Reading;
    if (mode == FileMode::ForWriting) {
      RefuseLinksNotOurs(name, path, where);
      // Emptying is the open's own doing: anything but a regular file is refused before it.
      if (exists && !IsRegularFile(status)) RefuseNonFile(name, path, status, where);
      use = OpenFor::Writing;
    }
    // The program's own file is never reached through a link. The open does not block: a FIFO
    // opens at once and is then refused like any other special file.
    const OpenedFile opening =
        HostOpenFile(path, use, ownFileOnly ? LastLink::Refuse : LastLink::Follow);
    if (opening.fd < 0) {
      NoteRefusal(name, path, opening.error);
      FailRun(OpenFailure(opening.error, path, mode), where);
    }
    const FileStatus opened = HostOpenFileStatus(opening.fd);
    if (opened.error != 0 || !IsRegularFile(opened)) {
      HostCloseFile(opening.fd);
      RefuseNonFile(name, path, opened, where);
    }
    // Not blocking stays: it changes nothing for a regular file.
    file.fd = opening.fd;
    file.hasIdentity = true;
    file.identity = opened.identity;
  }
  file.open = true;
  entry = std::move(file);
}

}  // namespace fileio

using fileio::FileEntry;

namespace {

void OpenByName(int number, const Text& name, FileMode mode, PathUse use, bool ownFileOnly,
                std::source_location where) {
  if (!fileio::ValidFileNumber(number) || name.empty()) {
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
      if (const int closed = HostCloseFile(file->fd); error == 0) error = closed;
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
  for (int number = fileio::kLowestFileNumber; number <= fileio::HighestNumberWithEntry();
       ++number) {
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

bool SawLfWithoutCr(int number) {
  const fileio::FileEntry* file = fileio::FindOpenFile(number);
  return file != nullptr && file->lfWithoutCr;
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
