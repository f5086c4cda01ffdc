// Threads beside the main one, for work split in parts (the search of a large log in up to four
// parts), and how many processors there are to run them on.
//
// Signals reach the main thread only: every signal is blocked in the other threads from their
// first instruction on, so that the handlers and the default actions act as in a program with
// one thread (a Ctrl-C ends the run from where the main thread stands). This is a mask, which
// each thread has of its own, not a disposition: what a signal does is set for the whole process,
// in one place (host_signals.h), and nothing here changes it.
#pragma once

#include <pthread.h>

namespace ravlo {

// A thread started by StartThreadWithSignalsBlocked. It stays where it is until joined: the
// new thread reads its work from it.
struct HostThread {
  void (*work)(void*) = nullptr;
  void* context = nullptr;
  pthread_t handle{};
};

// Starts `work(context)` on a new thread in which every signal is blocked. False when the system
// gives no thread; the caller then does the work itself.
bool StartThreadWithSignalsBlocked(void (*work)(void*), void* context, HostThread& thread);

// Waits until the thread's work is done.
void JoinThread(HostThread& thread);

// The number of processors the process may run on (its affinity), 1 when it cannot be told.
int ProcessorsAvailable();

}  // namespace ravlo
