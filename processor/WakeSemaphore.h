#pragma once

// The engine worker's wake-up: a POSIX semaphore. post() is a single atomic
// operation in the common case (no mutex, no allocation), so the audio thread
// may call it after every block; the worker waits with a time-out, so a
// missed or late post costs at most that time.

#include <semaphore.h>

namespace morvanta {

class WakeSemaphore {
 public:
  WakeSemaphore();
  ~WakeSemaphore();
  WakeSemaphore(const WakeSemaphore&) = delete;
  WakeSemaphore& operator=(const WakeSemaphore&) = delete;

  void post();
  // Waits until a post or `milliseconds` passed; true when a post was taken.
  bool wait(int milliseconds);
  // Takes every pending post without waiting.
  void clear();

 private:
  sem_t semaphore_;
};

}  // namespace morvanta
