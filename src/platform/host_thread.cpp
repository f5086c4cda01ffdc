#include "platform/host_thread.h"

#include <sched.h>
#include <signal.h>

#include <cstddef>

namespace ravlo {

namespace {

// A search thread's stack, set rather than taken from the stack limit: glibc gives a new
// thread as much as RLIMIT_STACK, which is 64 KiB under `ulimit -s 64` and whatever an
// unlimited one makes it elsewhere. The work keeps its buffers on the heap; its frames need
// little, and a sanitizer's larger frames still fit.
constexpr std::size_t kThreadStack = 512 * 1024;

void* RunWork(void* thread) {
  const HostThread& started = *static_cast<const HostThread*>(thread);
  started.work(started.context);
  return nullptr;
}

}  // namespace

bool StartThreadWithSignalsBlocked(void (*work)(void*), void* context, HostThread& thread) {
  thread.work = work;
  thread.context = context;
  // A new thread inherits the mask of the one that makes it: blocking everything here for the
  // moment of the start leaves no instant in which the new thread could take a signal.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_attr_t attributes;
  const bool sized = pthread_attr_init(&attributes) == 0;
  if (sized) pthread_attr_setstacksize(&attributes, kThreadStack);
  const bool started =
      pthread_create(&thread.handle, sized ? &attributes : nullptr, RunWork, &thread) == 0;
  if (sized) pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

void JoinThread(HostThread& thread) {
  pthread_join(thread.handle, nullptr);
}

int ProcessorsAvailable() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? count : 1;
}

}  // namespace ravlo
