#include "platform/host_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "platform/host_run_directory.h"
#include "platform/host_signals.h"

namespace ravlo {
namespace {

int gLockFd = -1;        // the lock file, open; -1 until it is opened
bool gHeld = false;      // this process holds the record lock on it
int gPlaceFd = -1;       // the directory of the lock files, once found
std::string gPlaceName;  // its path
std::string gLockName;   // the lock file's name in it
bool gPlaceLooked = false;
TurnProblem gProblem;
int gSignalSlot = -1;  // the lock file's removal by an ending signal while the turn is held
bool gAtExitSet = false;

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

// Kept above the standard descriptors, so that no console stream can land on it.
int AboveStandardDescriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error = errno;
  close(fd);
  errno = error;
  return moved;
}

// The password file's text, empty when it cannot be read. Read with the system's own calls: the
// C++ file streams would link the whole of the library's locale machinery into the program (a
// static one starts slower for it, having more to relocate), for a message that is seldom shown.
std::string PasswordFile() {
  std::string text;
  const int fd = open("/etc/passwd", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char block[4096];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(block, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

// A user's name from the password file, or the number when it names none.
std::string UserName(unsigned uid) {
  const std::string passwd = PasswordFile();
  const std::string number = std::to_string(uid);
  for (size_t start = 0; start < passwd.size();) {
    size_t end = passwd.find('\n', start);
    if (end == std::string::npos) end = passwd.size();
    const std::string_view line(passwd.data() + start, end - start);
    start = end + 1;
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    const size_t third = second == std::string_view::npos ? second : line.find(':', second + 1);
    if (third == std::string_view::npos) continue;
    if (line.substr(second + 1, third - second - 1) == number)
      return std::string(line.substr(0, first));
  }
  return number;
}

struct Candidate {
  std::string base;
  std::string sub;
};

std::vector<Candidate> Candidates() {
  const std::string uid = std::to_string(geteuid());
  std::vector<Candidate> places = {{"/dev/shm", "ravlo-" + uid}};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    places.push_back({runtime, "ravlo"});
  }
  places.push_back({"/run/user/" + uid, "ravlo"});
  places.push_back({"/tmp", "ravlo-" + uid});
  return places;
}

enum class PlaceCheck { Usable, TryNext, Refused };

// Whether what fstat says of a directory or lock file makes it the running user's own.
bool OwnAndUnwritableByOthers(const struct stat& info, const std::string& name, std::string& why) {
  if (info.st_uid != geteuid()) {
    why = name + ": belongs to user " + UserName(info.st_uid) + ", not to this run's user " +
          UserName(geteuid());
    return false;
  }
  if ((info.st_mode & 022) != 0) {
    why = name + ": may be written by others (mode " + Octal(info.st_mode) + ")";
    return false;
  }
  return true;
}

PlaceCheck OpenPlace(const Candidate& place, int& fd, std::string& why, int& error) {
  const std::string name = place.base + "/" + place.sub;
  // The base may itself be a link (/dev/shm to /run/shm on some systems).
  const int base = open(place.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) {
    error = errno;
    why = place.base + ": " + std::strerror(error);
    return PlaceCheck::TryNext;
  }
  struct stat info;
  const bool baseSound = fstat(base, &info) == 0 &&
                         (info.st_uid == 0 || info.st_uid == geteuid()) &&
                         ((info.st_mode & 022) == 0 || (info.st_mode & S_ISVTX) != 0);
  if (!baseSound) {
    // Others could put their own directory in the place of ours there.
    close(base);
    error = EACCES;
    why = place.base + ": may be written by others and is not sticky";
    return PlaceCheck::TryNext;
  }
  // Once made, the place is opened in one step: O_NOFOLLOW and O_DIRECTORY refuse what is not a
  // directory of its own name, and fstat shows whose it is. Anything else (not made yet, a link)
  // takes the steps below, which tell why.
  fd = openat(base, place.sub.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    close(base);
    if (fstat(fd, &info) != 0 || !OwnAndUnwritableByOthers(info, name, why)) {
      if (why.empty()) why = name + ": " + std::strerror(errno);
      close(fd);
      fd = -1;
      error = EACCES;
      return PlaceCheck::Refused;
    }
    fd = AboveStandardDescriptors(fd);
    return fd < 0 ? PlaceCheck::Refused : PlaceCheck::Usable;
  }
  if (mkdirat(base, place.sub.c_str(), 0700) == 0) {
    // Whatever the umask took; a failure shows in the checks below.
    if (fchmodat(base, place.sub.c_str(), 0700, 0) != 0) {
    }
  } else if (errno != EEXIST) {
    error = errno;
    why = name + ": " + std::strerror(error);
    close(base);
    return PlaceCheck::TryNext;
  }
  struct stat entry;
  if (fstatat(base, place.sub.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    error = errno;
    why = name + ": " + std::strerror(error);
    close(base);
    return PlaceCheck::TryNext;
  }
  error = EACCES;
  if (S_ISLNK(entry.st_mode)) {
    why = name + ": is a symbolic link, not a directory of this run's user";
    close(base);
    return PlaceCheck::Refused;
  }
  if (!S_ISDIR(entry.st_mode)) {
    why = name + ": is not a directory";
    close(base);
    return PlaceCheck::Refused;
  }
  fd = openat(base, place.sub.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int openError = errno;
  close(base);
  if (fd < 0) {
    error = openError;
    why = name + ": " + std::strerror(error);
    return PlaceCheck::Refused;
  }
  if (fstat(fd, &info) != 0 || info.st_dev != entry.st_dev || info.st_ino != entry.st_ino ||
      !OwnAndUnwritableByOthers(info, name, why)) {
    if (why.empty()) why = name + ": changed while it was looked at";
    close(fd);
    fd = -1;
    return PlaceCheck::Refused;
  }
  fd = AboveStandardDescriptors(fd);
  return fd < 0 ? PlaceCheck::Refused : PlaceCheck::Usable;
}

// Finds the place of the lock files and names the working directory's lock file there, once.
bool FindPlace() {
  if (gPlaceLooked) return gPlaceFd >= 0;
  gPlaceLooked = true;
  FileStatus directory = HostRunDirectoryStatus();
  if (directory.error != 0) directory = HostFileStatus(".");
  if (directory.error != 0) {
    gProblem = {std::string("the working directory: ") + std::strerror(directory.error),
                directory.error};
    return false;
  }
  gLockName = "turn-" + std::to_string(directory.identity.device) + "-" +
              std::to_string(directory.identity.inode);
  for (const Candidate& place : Candidates()) {
    int fd = -1;
    std::string why;
    int error = 0;
    const PlaceCheck check = OpenPlace(place, fd, why, error);
    if (check == PlaceCheck::Usable) {
      gPlaceFd = fd;
      gPlaceName = place.base + "/" + place.sub;
      return true;
    }
    gProblem = {why, error};
    // No descriptor or memory left is no fault of the place: the next one would fare no better.
    const bool exhausted = error == EMFILE || error == ENFILE || error == ENOMEM;
    if (check == PlaceCheck::Refused || exhausted) return false;
  }
  return false;
}

// Opens (or makes) the lock file. False, with the problem noted, when it is not the running
// user's own.
bool OpenLockFile() {
  const std::string name = gPlaceName + "/" + gLockName;
  int fd = openat(gPlaceFd, gLockName.c_str(),
                  O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    gProblem = {name + ": " + std::strerror(errno), errno};
    return false;
  }
  struct stat info;
  std::string why;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      !OwnAndUnwritableByOthers(info, name, why)) {
    gProblem = {why.empty() ? name + ": is not a regular file" : why, EACCES};
    close(fd);
    return false;
  }
  fd = AboveStandardDescriptors(fd);
  if (fd < 0) {
    gProblem = {name + ": " + std::strerror(errno), errno};
    return false;
  }
  gLockFd = fd;
  return true;
}

void ForgetLockFile() {
  if (gLockFd >= 0) close(gLockFd);
  gLockFd = -1;
}

void EndTurnAtExit() {
  UnlockWorkingDirectory();
}

// Taken: from now on the turn ends with the run, and its lock file with it.
DirectoryLock Taken() {
  gHeld = true;
  gSignalSlot = HostRemoveFileAtSignal(WorkingDirectoryLockFile());
  if (!gAtExitSet) gAtExitSet = std::atexit(EndTurnAtExit) == 0;
  return DirectoryLock::Held;
}

// One attempt, waiting in the kernel or not. Returns 0 (held), EINTR (the wait was interrupted),
// EAGAIN (another process holds the turn) or -1 (no turn can be had).
int Attempt(bool wait) {
  for (;;) {
    if (gLockFd < 0 && !OpenLockFile()) return -1;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(gLockFd, wait ? F_SETLKW : F_SETLK, &lock) != 0) {
      const int error = errno;
      if (error == EINTR) return EINTR;
      if (error == EAGAIN || error == EACCES) return EAGAIN;
      gProblem = {gPlaceName + "/" + gLockName + ": " + std::strerror(error), error};
      return -1;
    }
    // The run that held the turn removes the file as its turn ends: a lock on a file that no
    // longer has the name is no turn. The next file of the name is tried.
    struct stat named, locked;
    if (fstatat(gPlaceFd, gLockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        fstat(gLockFd, &locked) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      return 0;
    }
    ForgetLockFile();
  }
}

// Who holds the turn, as the system says.
TurnHolder Holder() {
  TurnHolder holder;
  if (gLockFd < 0) return holder;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(gLockFd, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK || lock.l_pid <= 0) {
    return holder;
  }
  holder.pid = lock.l_pid;
  struct stat process;
  if (stat(("/proc/" + std::to_string(lock.l_pid)).c_str(), &process) == 0) {
    holder.user = UserName(process.st_uid);
  }
  return holder;
}

void Notice(TurnWaitNotice notice) {
  if (notice != nullptr) notice(Holder());
}

DirectoryLock Result(int outcome) {
  if (outcome == 0) return Taken();
  if (outcome == EAGAIN) return DirectoryLock::Busy;
  return DirectoryLock::Unavailable;
}

// Waits in the kernel. An interval timer interrupts the wait until the notice is due; it keeps
// ticking, so a tick that comes just before the wait starts cannot make the notice wait for ever.
DirectoryLock WaitWithNotice(std::chrono::milliseconds noticeAfter, TurnWaitNotice notice) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point due = Clock::now() + noticeAfter;
  const AlarmInterrupts ticks;  // each tick ends the wait (EINTR)
  itimerval timer{}, oldTimer{};
  const auto first = std::chrono::duration_cast<std::chrono::microseconds>(noticeAfter);
  timer.it_value.tv_sec = static_cast<time_t>(first.count() / 1000000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(first.count() % 1000000);
  timer.it_interval.tv_usec = 100000;
  setitimer(ITIMER_REAL, &timer, &oldTimer);

  bool noticed = false;
  int outcome = 0;
  for (;;) {
    outcome = Attempt(true);
    if (outcome != EINTR) break;
    if (!noticed && Clock::now() >= due) {
      noticed = true;
      const itimerval off{};
      setitimer(ITIMER_REAL, &off, nullptr);
      Notice(notice);
    }
  }
  setitimer(ITIMER_REAL, &oldTimer, nullptr);
  return Result(outcome);
}

}  // namespace

DirectoryLock TryLockWorkingDirectory() {
  if (gHeld) return DirectoryLock::Held;
  if (!FindPlace()) return DirectoryLock::Unavailable;
  int outcome = EINTR;
  while (outcome == EINTR) outcome = Attempt(false);
  return Result(outcome);
}

DirectoryLock LockWorkingDirectory(std::chrono::milliseconds noticeAfter, TurnWaitNotice notice) {
  const DirectoryLock now = TryLockWorkingDirectory();
  if (now != DirectoryLock::Busy) return now;
  if (noticeAfter.count() > 0) return WaitWithNotice(noticeAfter, notice);
  Notice(notice);
  int outcome = EINTR;
  while (outcome == EINTR) outcome = Attempt(true);
  return Result(outcome);
}

void UnlockWorkingDirectory() {
  if (!gHeld) return;
  HostForgetFile(gSignalSlot);
  gSignalSlot = -1;
  // Removed while it is still held: a run that opened it meanwhile finds, once it has the lock,
  // that the name is gone, and takes the next file of the name.
  unlinkat(gPlaceFd, gLockName.c_str(), 0);
  ForgetLockFile();
  gHeld = false;
}

bool HoldsWorkingDirectoryLock() {
  return gHeld;
}

TurnProblem LastTurnProblem() {
  return gProblem;
}

std::string WorkingDirectoryLockFile() {
  if (gPlaceFd < 0) return "";
  return gPlaceName + "/" + gLockName;
}

void ForgetWorkingDirectoryLockForTesting() {
  UnlockWorkingDirectory();
  ForgetLockFile();
  if (gPlaceFd >= 0) close(gPlaceFd);
  gPlaceFd = -1;
  gPlaceName.clear();
  gLockName.clear();
  gPlaceLooked = false;
  gProblem = {};
}

}  // namespace ravlo
