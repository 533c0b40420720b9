#pragma once

#include <atomic>
#include <cstdint>

namespace morvanta {

// A test-and-set byte lock for very short critical sections (one kernel
// generation, one hash-bucket scan). Waiters pause and yield the processor
// instead of sleeping. Neither fair nor recursive. Satisfies Lockable, so it
// works with std::lock_guard and std::unique_lock.
class SpinLock {
 public:
  void lock() noexcept;
  bool try_lock() noexcept;
  void unlock() noexcept;

 private:
  std::atomic<std::uint8_t> state_{0};
};

// Reader/writer spin lock: any number of shared holders or one exclusive
// holder. A waiting writer does not hold back new readers; it enters at a
// moment when nobody holds the lock. Satisfies SharedLockable (lock_shared).
class SharedSpinLock {
 public:
  void lockShared() noexcept;
  void unlockShared() noexcept;
  void lock() noexcept;
  void unlock() noexcept;

  void lock_shared() noexcept { lockShared(); }
  void unlock_shared() noexcept { unlockShared(); }

 private:
  std::int32_t readers_ = 0;  // changed only while guard_ is held
  std::int32_t writers_ = 0;  // 0 or 1, changed only while guard_ is held
  SpinLock guard_;
};

}  // namespace morvanta
