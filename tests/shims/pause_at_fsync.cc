// Preloaded into the program by the signal tests: the first fsync makes the marker file named by
// RAVLO_TEST_PAUSE_MARKER and then waits five seconds, so that a test can send a signal while the
// settings editor writes its file. Without the variable fsync is itself.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int fsync(int fd) {
  if (const char* marker = std::getenv("RAVLO_TEST_PAUSE_MARKER")) {
    const int made = open(marker, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (made >= 0) {
      close(made);
      sleep(5);
    }
  }
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}
