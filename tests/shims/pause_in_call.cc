// Preloaded into the program by the signal tests, to hold it where a test sends a signal: at the
// first fsync (the settings editor writing its file) or, when RAVLO_TEST_PAUSE_OPENING names a
// file, at the first open of a path ending in "/" and that name instead (a check opening its
// callers log). There it makes the marker file named by RAVLO_TEST_PAUSE_MARKER and then waits
// five seconds. Without the marker variable both calls are themselves.
//
// The program's own open is replaced here, which glibc's fortified inline wrapper would clash with.
//
// A static program cannot have a library preloaded: for it the same code is linked into a test
// build of the program (ravlo_paused) with the linker's --wrap=open,--wrap=open64,--wrap=fsync,
// RAVLO_PAUSE_WRAPPED defined, and the calls it passes on go to the __real_ ones.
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
using Fsync = int (*)(int);

#ifdef RAVLO_PAUSE_WRAPPED
}  // namespace
extern "C" int __real_open(const char*, int, ...);
extern "C" int __real_open64(const char*, int, ...);
extern "C" int __real_fsync(int);
namespace {

Open RealOpen(const char* name) {
  return std::strcmp(name, "open") == 0 ? __real_open : __real_open64;
}
Fsync RealFsync() {
  return __real_fsync;
}
#define RAVLO_PAUSE_OPEN __wrap_open
#define RAVLO_PAUSE_OPEN64 __wrap_open64
#define RAVLO_PAUSE_FSYNC __wrap_fsync
#else
Open RealOpen(const char* name) {
  return reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
}
Fsync RealFsync() {
  return reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
}
#define RAVLO_PAUSE_OPEN open
#define RAVLO_PAUSE_OPEN64 open64
#define RAVLO_PAUSE_FSYNC fsync
#endif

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

void PauseAtOpening(const char* path) {
  const char* name = std::getenv("RAVLO_TEST_PAUSE_OPENING");
  if (name == nullptr || path == nullptr) return;
  const size_t pathLength = std::strlen(path), nameLength = std::strlen(name);
  if (pathLength <= nameLength || path[pathLength - nameLength - 1] != '/') return;
  if (std::strcmp(path + pathLength - nameLength, name) == 0) PauseOnce();
}

mode_t ModeArgument(int flags, va_list arguments) {
  const bool hasMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return hasMode ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

extern "C" int RAVLO_PAUSE_FSYNC(int fd) {
  if (std::getenv("RAVLO_TEST_PAUSE_OPENING") == nullptr) PauseOnce();
  static const Fsync real = RealFsync();
  return real(fd);
}

extern "C" int RAVLO_PAUSE_OPEN(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  PauseAtOpening(path);
  static const Open real = RealOpen("open");
  return real(path, flags, mode);
}

extern "C" int RAVLO_PAUSE_OPEN64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  PauseAtOpening(path);
  static const Open real = RealOpen("open64");
  return real(path, flags, mode);
}
