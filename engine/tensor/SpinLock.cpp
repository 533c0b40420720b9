/*
 * Busy-waiting locks built on one atomic byte. The reader/writer lock keeps plain counters under
 * such a byte lock, holding it just long enough to test and change them, never while its own
 * caller's section runs.
 */
#include "engine/tensor/SpinLock.h"

#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MORVANTA_CPU_PAUSE() _mm_pause()
#else
#define MORVANTA_CPU_PAUSE() ((void)0)
#endif

namespace morvanta {

void SpinLock::lock() noexcept {
  // Acquire here pairs with the release store in unlock(), so the new holder sees what the
  // previous one wrote.
  if ((state_.exchange(1, std::memory_order_acquire) & 1u) == 0) return;
  for (;;) {
    // Waits with plain loads, which let the cache line stay shared, and retries the exchange once
    // the byte looks free.
    while ((state_.load(std::memory_order_relaxed) & 1u) != 0) {
      MORVANTA_CPU_PAUSE();
      sched_yield();
    }
    if ((state_.exchange(1, std::memory_order_acquire) & 1u) == 0) return;
  }
}

bool SpinLock::try_lock() noexcept {
  if ((state_.load(std::memory_order_relaxed) & 1u) != 0) return false;
  return (state_.exchange(1, std::memory_order_acquire) & 1u) == 0;
}

void SpinLock::unlock() noexcept { state_.store(0, std::memory_order_release); }

void SharedSpinLock::lockShared() noexcept {
  for (;;) {
    guard_.lock();
    if (writers_ == 0) {
      ++readers_;
      guard_.unlock();
      return;
    }
    // The guard must be released before yielding, or no holder could lower its count.
    guard_.unlock();
    sched_yield();
  }
}

void SharedSpinLock::unlockShared() noexcept {
  guard_.lock();
  --readers_;
  guard_.unlock();
}

void SharedSpinLock::lock() noexcept {
  for (;;) {
    guard_.lock();
    // Test and increment share one guard section, so two writers cannot both find zero.
    if (readers_ + writers_ == 0) {
      ++writers_;
      guard_.unlock();
      return;
    }
    guard_.unlock();
    sched_yield();
  }
}

void SharedSpinLock::unlock() noexcept {
  guard_.lock();
  --writers_;
  guard_.unlock();
}

}  // namespace morvanta
