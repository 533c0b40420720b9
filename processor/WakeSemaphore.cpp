/*
 * Wraps an unnamed POSIX semaphore as a wake-up that wait() consumes one post at a time.
 */
#include "processor/WakeSemaphore.h"

#include <cerrno>
#include <ctime>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

WakeSemaphore::WakeSemaphore() { ENGINE_CHECK(sem_init(&semaphore_, 0, 0) == 0, "sem_init failed"); }

WakeSemaphore::~WakeSemaphore() { sem_destroy(&semaphore_); }

void WakeSemaphore::post() {
  // Keep the count small: the worker only needs to know that input arrived.
  int value = 0;
  if (sem_getvalue(&semaphore_, &value) == 0 && value > 1) return;
  sem_post(&semaphore_);
}

bool WakeSemaphore::wait(int milliseconds) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  // Carries whole seconds out of the nanoseconds, which sem_clockwait requires to stay below one
  // second: 1500 ms after 10.7 s gives 12 s and 200,000,000 ns.
  deadline.tv_sec += milliseconds / 1000 + deadline.tv_nsec / 1000000000L;
  deadline.tv_nsec %= 1000000000L;
  while (true) {
    if (sem_clockwait(&semaphore_, CLOCK_MONOTONIC, &deadline) == 0) return true;
    // A signal handler can interrupt the wait; the deadline is absolute, so trying again does not
    // lengthen it.
    if (errno != EINTR) return false;
  }
}

void WakeSemaphore::clear() {
  while (sem_trywait(&semaphore_) == 0) {
  }
}

}  // namespace morvanta
