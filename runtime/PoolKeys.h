#pragma once

// Keys of the HybridThreadPool: the low 16 bits are a class (unsigned), the
// high 16 bits a priority (signed). Keys order by class, then by priority.

#include <cstdint>

namespace morvanta {

inline constexpr std::uint32_t kDedicatedJobClass = 2;

constexpr std::uint32_t poolKey(std::uint16_t jobClass, std::int16_t priority) {
  return static_cast<std::uint32_t>(static_cast<std::uint16_t>(priority)) << 16 | jobClass;
}

constexpr std::uint32_t poolKeyClass(std::uint32_t key) { return key & 0xFFFFu; }

constexpr bool poolKeyLess(std::uint32_t a, std::uint32_t b) {
  if (poolKeyClass(a) != poolKeyClass(b)) return poolKeyClass(a) < poolKeyClass(b);
  return static_cast<std::int16_t>(a >> 16) < static_cast<std::int16_t>(b >> 16);
}

// Where a new key goes in a list kept ascending by key order; keyAt(i) gives
// the key of entry i. Halves the range until it pins the place; the first
// entry it meets that equals the new key puts the new one right after it.
template <typename KeyAt>
int poolKeySlot(int count, KeyAt keyAt, std::uint32_t key) {
  if (count == 0) return 0;
  int lo = 0;
  int hi = count;
  for (;;) {
    if (keyAt(lo) == key) return lo + 1;
    const int mid = (lo + hi) / 2;
    if (mid == lo) return poolKeyLess(key, keyAt(lo)) ? lo : lo + 1;
    if (poolKeyLess(key, keyAt(mid)))
      hi = mid;
    else
      lo = mid;
  }
}

}  // namespace morvanta
