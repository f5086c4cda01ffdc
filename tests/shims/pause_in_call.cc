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
// In a static program it is linked in instead (shim_calls.h).
#undef _FORTIFY_SOURCE
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "shims/shim_calls.h"

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);
using Fsync = int (*)(int);
using Unlink = int (*)(const char*);
using UnlinkAt = int (*)(int, const char*, int);

#ifdef RAVLO_SHIM_WRAPPED
extern "C" int __real_open(const char*, int, ...);
extern "C" int __real_open64(const char*, int, ...);
extern "C" int __real_openat(int, const char*, int, ...);
extern "C" int __real_openat64(int, const char*, int, ...);
extern "C" int __real_fsync(int);
extern "C" int __real_unlink(const char*);
extern "C" int __real_unlinkat(int, const char*, int);
#endif

namespace {

// Only the first call that makes the marker waits.
void PauseOnce() {
  const char* marker = std::getenv("RAVLO_TEST_PAUSE_MARKER");
  if (marker == nullptr) return;
  static const Open realOpen = RAVLO_REAL(Open, open);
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

mode_t ModeArgument(int flags, va_list arguments) {
  const bool hasMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return hasMode ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

extern "C" int RAVLO_SHIM(fsync)(int fd) {
  if (std::getenv("RAVLO_TEST_PAUSE_OPENING") == nullptr &&
      std::getenv("RAVLO_TEST_PAUSE_UNLINKED") == nullptr) {
    PauseOnce();
  }
  static const Fsync real = RAVLO_REAL(Fsync, fsync);
  return real(fd);
}

extern "C" int RAVLO_SHIM(open)(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  PauseAtName("RAVLO_TEST_PAUSE_OPENING", path);
  static const Open real = RAVLO_REAL(Open, open);
  return real(path, flags, mode);
}

extern "C" int RAVLO_SHIM(open64)(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  PauseAtName("RAVLO_TEST_PAUSE_OPENING", path);
  static const Open real = RAVLO_REAL(Open, open64);
  return real(path, flags, mode);
}

extern "C" int RAVLO_SHIM(openat)(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  PauseAtName("RAVLO_TEST_PAUSE_OPENING", path, true);
  static const OpenAt real = RAVLO_REAL(OpenAt, openat);
  return real(dir, path, flags, mode);
}

extern "C" int RAVLO_SHIM(openat64)(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  PauseAtName("RAVLO_TEST_PAUSE_OPENING", path, true);
  static const OpenAt real = RAVLO_REAL(OpenAt, openat64);
  return real(dir, path, flags, mode);
}

extern "C" int RAVLO_SHIM(unlink)(const char* path) {
  static const Unlink real = RAVLO_REAL(Unlink, unlink);
  const int result = real(path);
  PauseAtName("RAVLO_TEST_PAUSE_UNLINKED", path);
  return result;
}

extern "C" int RAVLO_SHIM(unlinkat)(int dir, const char* path, int flags) {
  static const UnlinkAt real = RAVLO_REAL(UnlinkAt, unlinkat);
  const int result = real(dir, path, flags);
  PauseAtName("RAVLO_TEST_PAUSE_UNLINKED", path, true);
  return result;
}
