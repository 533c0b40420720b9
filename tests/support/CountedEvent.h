#pragma once

// A change event that counts its live instances, to show that every posted
// event is freed exactly once.

#include <atomic>

#include "runtime/ModelListener.h"

namespace morvanta::test {

struct CountedEvent : juce::Message {
  CountedEvent() {
    live.fetch_add(1);
    made.fetch_add(1);
  }
  ~CountedEvent() override { live.fetch_sub(1); }

  static inline std::atomic<int> live{0};
  static inline std::atomic<long> made{0};
};

}  // namespace morvanta::test
