/*
 * Wraps a pthread mutex that the owning thread may lock repeatedly, each lock needing its own
 * unlock. Construction and lock() check their status, while try_lock() reports failure through its
 * result.
 */
#include "ui/voicemap/PriorityInheritanceMutex.h"

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

PriorityInheritanceMutex::PriorityInheritanceMutex() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  // Where the system offers no priority inheritance the mutex is still a
  // recursive mutex.
  pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
  int status = pthread_mutex_init(&mutex_, &attributes);
  // The second attempt changes just the protocol in the same attributes, so the recursive type set
  // above carries over.
  if (status != 0) {
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
    status = pthread_mutex_init(&mutex_, &attributes);
  }
  // The attributes are needed for both attempts, so they are released only here; destroying them
  // does not affect the mutex.
  pthread_mutexattr_destroy(&attributes);
  ENGINE_CHECK(status == 0, "PriorityInheritanceMutex: pthread_mutex_init failed");
}

PriorityInheritanceMutex::~PriorityInheritanceMutex() { pthread_mutex_destroy(&mutex_); }

void PriorityInheritanceMutex::lock() {
  const int status = pthread_mutex_lock(&mutex_);
  ENGINE_CHECK(status == 0, "PriorityInheritanceMutex: lock failed");
}

// Busy and error statuses alike answer false; the owning thread gets true and holds one more
// level.
bool PriorityInheritanceMutex::try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

void PriorityInheritanceMutex::unlock() { pthread_mutex_unlock(&mutex_); }

}  // namespace morvanta
