// Where the turn of the runs in a working directory is kept, as the manual page tells the sysop:
// a lock file named by the directory's device and inode in /dev/shm/ravlo-<uid>.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace ravlo::testing {

inline std::string TurnPlace(unsigned uid) {
  return "/dev/shm/ravlo-" + std::to_string(uid);
}

inline std::string TurnLockFileOf(const struct stat& dir, unsigned uid) {
  return TurnPlace(uid) + "/turn-" + std::to_string(dir.st_dev) + "-" + std::to_string(dir.st_ino);
}

inline std::string TurnLockFile(const std::string& dir, unsigned uid) {
  struct stat info;
  if (stat(dir.c_str(), &info) != 0) return "";
  return TurnLockFileOf(info, uid);
}

// The turn of the directory open as `dirFd` taken by this process, as a run of the tests' own
// user would take it, until Release or the end of the object.
class HeldTurn {
 public:
  explicit HeldTurn(int dirFd) {
    struct stat info;
    if (fstat(dirFd, &info) != 0) return;
    mkdir(TurnPlace(geteuid()).c_str(), 0700);
    path_ = TurnLockFileOf(info, geteuid());
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && fcntl(fd_, F_SETLK, &lock) == 0;
  }
  ~HeldTurn() { Release(); }
  HeldTurn(const HeldTurn&) = delete;
  HeldTurn& operator=(const HeldTurn&) = delete;
  bool held() const { return held_; }
  // Whether another process has asked for the turn and waits for it, within `seconds`: its
  // request shows in /proc/locks ("->" before a lock on this file's major:minor:inode).
  bool WaitedFor(int seconds) const {
    struct stat info;
    if (fd_ < 0 || fstat(fd_, &info) != 0) return false;
    const std::string file = ":" + std::to_string(info.st_ino) + " ";
    for (int i = 0; i < seconds * 1000; ++i) {
      std::ifstream locks("/proc/locks");
      for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos && line.find(file) != std::string::npos) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // As a run's turn ends: the file goes while it is still held.
  void Release() {
    if (held_) unlink(path_.c_str());
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    held_ = false;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool held_ = false;
};

// Whether a run of `uid` holds the turn of `dir` at this moment.
inline bool TurnIsHeld(const std::string& dir, unsigned uid) {
  const int fd = open(TurnLockFile(dir, uid).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return held;
}

inline std::string UserName(unsigned uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? user->pw_name : std::to_string(uid);
}

}  // namespace ravlo::testing
