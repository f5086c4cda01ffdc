#include "platform/host_thread.h"

#include <sched.h>
#include <signal.h>

namespace ravlo {

namespace {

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
  const bool started = pthread_create(&thread.handle, nullptr, RunWork, &thread) == 0;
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
