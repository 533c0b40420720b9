#pragma once

#include <cstdint>
#include <string>

namespace morvanta {

// The key of one generated routine: an element count; an element count and
// a flag; or (rows, columns, flag) for matrix routines. Keys of different
// kinds never meet, because each kernel table uses one kind.
struct KernelKey {
  enum class Kind : std::uint8_t { kSize, kSizeFlag, kShape };

  Kind kind = Kind::kSize;
  std::int32_t a = 0;  // the element count, or rows
  std::int32_t b = 0;  // columns (kShape only)
  std::uint8_t flag = 0;

  static KernelKey size(std::int32_t n) { return {Kind::kSize, n, 0, 0}; }
  static KernelKey sizeFlag(std::int32_t n, bool flag) {
    return {Kind::kSizeFlag, n, 0, flag ? std::uint8_t{1} : std::uint8_t{0}};
  }
  static KernelKey shape(std::int32_t rows, std::int32_t columns, bool accumulate) {
    return {Kind::kShape, rows, columns, accumulate ? std::uint8_t{1} : std::uint8_t{0}};
  }

  bool operator==(const KernelKey&) const = default;

  // FNV-1a over whole 32-bit words: the flag first, then the integers from
  // the last to the first. A step whose XOR would be 0 uses the word plus one.
  std::uint32_t hash() const;
  // "n=9", "n=9 flag=1", "rows=16 columns=32 flag=0".
  std::string describe() const;
};

}  // namespace morvanta
