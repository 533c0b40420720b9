#pragma once

// The 128 timbre values that condition the engine, handed from the message
// thread (where the voice map mixes them at the probe) to the engine worker. A sequence lock: the
// writer bumps the sequence to odd, stores, bumps it to even; the reader
// copies and retries while the sequence was odd or moved. Neither side ever
// blocks or allocates; there is one writer.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

namespace morvanta {

class TimbreExchange {
 public:
  static constexpr int kSize = 128;

  // Message thread. Values beyond `values.size()` become 0; non-finite ones 0.
  void publish(std::span<const float> values);
  // Any one thread (the worker). Copies a consistent set into `out` and
  // answers the number of times it was published so far.
  std::uint64_t read(std::span<float, kSize> out) const;

 private:
  std::atomic<std::uint64_t> sequence_{0};
  std::array<std::atomic<float>, kSize> values_{};
};

}  // namespace morvanta
