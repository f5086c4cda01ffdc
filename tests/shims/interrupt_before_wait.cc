// Preloaded into the program by a signal test: the first ppoll raises SIGINT before it waits, as a
// Ctrl-C that arrives after the program has looked for a break and before its wait for input
// begins would.
//
// The program's own ppoll is replaced here, which glibc's fortified inline wrapper would clash
// with.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>

extern "C" int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
                     const sigset_t* mask) {
  static bool raised = false;
  if (!raised) {
    raised = true;
    raise(SIGINT);
  }
  using Ppoll = int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
  static const Ppoll real = reinterpret_cast<Ppoll>(dlsym(RTLD_NEXT, "ppoll"));
  return real(fds, count, timeout, mask);
}
