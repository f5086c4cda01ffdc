// Files on the host, by path and by descriptor: what a path names, opening, reading and
// closing, the steps of replacing a file whole, and which links a write may follow. A refusal
// comes back as the system's errno (0: none), for the caller to put in its own terms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ravlo {

enum class FileKind { Regular, Directory, Fifo, Device, Socket, Other };

// Which file a path reaches: equal for two paths of one file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileStatus {
  int error = 0;  // the errno of a look-up that failed; the rest is then unset
  FileKind kind = FileKind::Other;
  FileIdentity identity;
  unsigned permissions = 0;  // the mode's permission bits (07777)
  unsigned owner = 0;        // user and group ids
  unsigned group = 0;
  std::int64_t size = 0;
};

// What `path` names, links followed.
FileStatus HostFileStatus(const std::string& path);
// What the open descriptor `fd` is.
FileStatus HostOpenFileStatus(int fd);

// The directory `path` is in: "." for a bare name, "/" for a name in the root.
std::string ParentDirectory(const std::string& path);

enum class OpenFor {
  Reading,
  Writing,  // created when missing (0666 less the umask), emptied otherwise
};

// Whether the name itself may be a symbolic link that is followed.
enum class LastLink {
  Follow,
  Refuse,  // the open fails with ELOOP when the name is a link
};

struct OpenedFile {
  int fd = -1;    // -1 when the open was refused
  int error = 0;  // why it was refused
};

// Opens without blocking, so that a FIFO opens at once (to be refused by its kind); never as a
// controlling terminal; closed in any program the process starts.
OpenedFile HostOpenFile(const std::string& path, OpenFor use, LastLink link = LastLink::Follow);

struct ReadBytes {
  std::size_t count = 0;  // bytes read into the buffer; 0 at the end of the file
  int error = 0;          // why the read was refused (count is then 0)
};

// Up to `capacity` bytes from the descriptor's offset on; an interrupted read is tried again.
ReadBytes HostReadFile(int fd, void* into, std::size_t capacity);
// Up to `capacity` bytes from file offset `offset` on; an interrupted read is tried again. The
// descriptor's own offset does not move, so that two threads may read one file at once.
ReadBytes HostReadFileAt(int fd, void* into, std::size_t capacity, std::int64_t offset);

// The descriptor's offset; nothing when it has none (a pipe).
std::optional<std::int64_t> HostFileOffset(int fd);
// Moves the descriptor's offset to `offset`. Returns 0 or the errno.
int HostSeekFile(int fd, std::int64_t offset);
// Tells the system that the file is read from start to end, so that it reads further ahead.
void HostWillReadInOrder(int fd);

// Returns 0, or the errno of the close (a write the system had not yet made, for one).
int HostCloseFile(int fd);
// Removes the name. Returns 0 or the errno.
int HostRemoveFile(const std::string& path);

// Whether the process may write the file, as its effective user: 0, or the errno that refuses.
int HostMayWriteFile(const std::string& path);
// The path with every link, "." and ".." resolved; nothing when that cannot be done.
std::optional<std::string> HostRealPath(const std::string& path);

// The file a chain of symbolic links at `path` ends in (`path` itself when it is no link), each
// link's target joined to the link's directory; nothing when the chain cannot be read or ends
// nowhere.
std::optional<std::string> HostLinkTarget(const std::string& path);

// A write follows a symbolic link only when the process's effective user owns it (the rule of
// the kernel's protected symlinks): a link another user left in a shared directory must not make
// us overwrite a file that it points to. Every link of a chain is checked. Returns 0, or the
// errno that refuses the write (EACCES, or ELOOP for a chain that does not end).
int HostLinksWeMayFollow(const std::string& path);

struct TemporaryFile {
  int fd = -1;  // open for writing; -1 when none could be made
  std::string path;
  int error = 0;
};

// A new empty file in `directory` named `prefix` and six characters of the system's choice,
// readable and writable by its owner only.
TemporaryFile HostMakeTemporaryFile(const std::string& directory, const std::string& prefix);
// Gives the open file the permissions of `like` and, where the system allows it, its owner and
// group (the file stays ours otherwise).
void HostTakePermissionsAndOwner(int fd, const FileStatus& like);
// Gives the open file the permissions of a new file of the run's own: 0600 less the umask, so
// that no other user may read or change it whatever the umask allows.
void HostGiveNewFilePermissions(int fd);

// Makes what was written to the descriptor durable. Returns 0 or the errno.
int HostSyncFile(int fd);
// Puts `from` in the place of `to` in one step. Returns 0 or the errno.
int HostRenameFile(const std::string& from, const std::string& to);
// Makes a rename in `directory` durable; a failure here loses nothing that the rename has not
// already done, and is not reported.
void HostSyncDirectory(const std::string& directory);

}  // namespace ravlo
