// Preloaded into the program by a signal test: the first ppoll raises SIGINT before it waits, as a
// Ctrl-C that arrives after the program has looked for a break and before its wait for input
// begins would.
//
// <poll.h> is left out: with FORTIFY its ppoll is an inline wrapper that this one would redefine.
// The C library sees only the symbol, so the descriptor array needs no more than a name here.
//
// In a static program it is linked in instead (shim_calls.h).
#include <signal.h>
#include <time.h>

#include "shims/shim_calls.h"

struct pollfd;
using nfds_t = unsigned long int;
using Ppoll = int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);

#ifdef RAVLO_SHIM_WRAPPED
extern "C" int __real_ppoll(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
#endif

extern "C" int RAVLO_SHIM(ppoll)(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
                                 const sigset_t* mask) {
  static bool raised = false;
  if (!raised) {
    raised = true;
    raise(SIGINT);
  }
  static const Ppoll real = RAVLO_REAL(Ppoll, ppoll);
  return real(fds, count, timeout, mask);
}
