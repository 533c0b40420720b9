#pragma once

#include <pthread.h>

namespace morvanta {

// A recursive mutex with priority inheritance (a low-priority holder is
// raised while a higher-priority thread waits for it), for locks shared with
// the render thread. Meets the Lockable requirements (std::scoped_lock).
class PriorityInheritanceMutex {
 public:
  PriorityInheritanceMutex();
  ~PriorityInheritanceMutex();
  PriorityInheritanceMutex(const PriorityInheritanceMutex&) = delete;
  PriorityInheritanceMutex& operator=(const PriorityInheritanceMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();

 private:
  pthread_mutex_t mutex_;
};

}  // namespace morvanta
