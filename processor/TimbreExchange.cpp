#include "processor/TimbreExchange.h"

#include <cmath>

namespace morvanta {

void TimbreExchange::publish(std::span<const float> values) {
  const std::uint64_t start = sequence_.load(std::memory_order_relaxed);
  sequence_.store(start + 1, std::memory_order_relaxed);
  // Each value is stored with release, so a reader that sees a new value
  // also sees the odd sequence and tries again.
  for (std::size_t i = 0; i < values_.size(); ++i) {
    const float v = i < values.size() ? values[i] : 0.0f;
    values_[i].store(std::isfinite(v) ? v : 0.0f, std::memory_order_release);
  }
  sequence_.store(start + 2, std::memory_order_release);
}

std::uint64_t TimbreExchange::read(std::span<float, kSize> out) const {
  while (true) {
    const std::uint64_t before = sequence_.load(std::memory_order_acquire);
    if ((before & 1u) != 0) continue;
    for (std::size_t i = 0; i < values_.size(); ++i) out[i] = values_[i].load(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) == before) return before / 2;
  }
}

}  // namespace morvanta
