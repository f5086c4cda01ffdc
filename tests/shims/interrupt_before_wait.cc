// Preloaded into the program by a signal test: the first ppoll raises SIGINT before it waits, as a
// Ctrl-C that arrives after the program has looked for a break and before its wait for input
// begins would.
//
// <poll.h> is left out: with FORTIFY its ppoll is an inline wrapper that this one would redefine.
// The C library sees only the symbol, so the descriptor array needs no more than a name here.
#include <dlfcn.h>
#include <signal.h>
#include <time.h>

struct pollfd;
using nfds_t = unsigned long int;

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
