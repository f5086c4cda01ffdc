// Where the turn of the runs in a working directory is kept, as the manual page tells the sysop:
// a lock file named by the directory's device and inode in /dev/shm/ravlo-<uid>.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace ravlo::testing {

inline std::string TurnPlace(unsigned uid) {
  return "/dev/shm/ravlo-" + std::to_string(uid);
}

inline std::string TurnLockFile(const std::string& dir, unsigned uid) {
  struct stat info;
  if (stat(dir.c_str(), &info) != 0) return "";
  return TurnPlace(uid) + "/turn-" + std::to_string(info.st_dev) + "-" +
         std::to_string(info.st_ino);
}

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
