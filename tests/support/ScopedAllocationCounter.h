#pragma once

// Counts the allocations the calling thread makes while the counter is
// armed. The test executable must link support/AllocationCounter.cpp, which
// replaces the global operator new.

#include "support/AllocationCounter.h"

namespace morvanta::test {

class ScopedAllocationCounter {
 public:
  // Armed from construction, or from arm() when `armed` is false (so that a
  // warm-up can run first).
  explicit ScopedAllocationCounter(bool armed = true) {
    if (armed) arm();
  }
  void arm() {
    start_ = threadAllocationCount();
    armed_ = true;
  }
  // Allocations since arm(); 0 while not armed.
  long count() const { return armed_ ? threadAllocationCount() - start_ : 0; }

 private:
  long start_ = 0;
  bool armed_ = false;
};

}  // namespace morvanta::test
