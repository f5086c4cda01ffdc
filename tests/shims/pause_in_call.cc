// Preloaded into the program by the signal tests, to hold it where a test sends a signal: at the
// first fsync (the settings editor writing its file) or, when RAVLO_TEST_PAUSE_OPENING names a
// file, at the first open of a path ending in "/" and that name instead (a check opening its
// callers log), or, when RAVLO_TEST_PAUSE_UNLINKED names one, just after the first unlink of such
// a path (the closing step deleting the listing). There it makes the marker file named by
// RAVLO_TEST_PAUSE_MARKER and then waits five seconds. Without the marker variable every call is
// itself. open and openat alike, unlink and unlinkat alike (the program reaches the files of its
// working directory through the directory's descriptor).
//
// The program's own open is replaced here, which glibc's fortified inline wrapper would clash with.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

Open RealOpen(const char* name) {
  return reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
}

// Only the first call that makes the marker waits.
void PauseOnce() {
  const char* marker = std::getenv("RAVLO_TEST_PAUSE_MARKER");
  if (marker == nullptr) return;
  static const Open realOpen = RealOpen("open");
  const int made = realOpen(marker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (made < 0) return;
  close(made);
  sleep(5);
}

// Pauses when `path` ends in "/" and the name that the variable holds.
void PauseAtName(const char* variable, const char* path, bool relative = false) {
  const char* name = std::getenv(variable);
  if (name == nullptr || path == nullptr) return;
  const size_t pathLength = std::strlen(path), nameLength = std::strlen(name);
  // A path relative to a directory descriptor may be the bare name.
  if (relative && std::strcmp(path, name) == 0) {
    PauseOnce();
    return;
  }
  if (pathLength <= nameLength || path[pathLength - nameLength - 1] != '/') return;
  if (std::strcmp(path + pathLength - nameLength, name) == 0) PauseOnce();
}

void PauseAtOpening(const char* path) {
  PauseAtName("RAVLO_TEST_PAUSE_OPENING", path);
}

mode_t ModeArgument(int flags, va_list arguments) {
  const bool hasMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return hasMode ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

extern "C" int fsync(int fd) {
  if (std::getenv("RAVLO_TEST_PAUSE_OPENING") == nullptr &&
      std::getenv("RAVLO_TEST_PAUSE_UNLINKED") == nullptr) {
    PauseOnce();
  }
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  PauseAtOpening(path);
  static const Open real = RealOpen("open");
  return real(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  PauseAtOpening(path);
  static const Open real = RealOpen("open64");
  return real(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  PauseAtName("RAVLO_TEST_PAUSE_OPENING", path, true);
  static const OpenAt real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
  return real(dir, path, flags, mode);
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  PauseAtName("RAVLO_TEST_PAUSE_OPENING", path, true);
  static const OpenAt real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat64"));
  return real(dir, path, flags, mode);
}

extern "C" int unlink(const char* path) {
  using Unlink = int (*)(const char*);
  static const Unlink real = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
  const int result = real(path);
  PauseAtName("RAVLO_TEST_PAUSE_UNLINKED", path);
  return result;
}

extern "C" int unlinkat(int dir, const char* path, int flags) {
  using UnlinkAt = int (*)(int, const char*, int);
  static const UnlinkAt real = reinterpret_cast<UnlinkAt>(dlsym(RTLD_NEXT, "unlinkat"));
  const int result = real(dir, path, flags);
  PauseAtName("RAVLO_TEST_PAUSE_UNLINKED", path, true);
  return result;
}
