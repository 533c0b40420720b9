#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

// Read access to a node's parameter block as a factory receives it: 32-bit
// little-endian words and the block's length in bytes. Every factory checks
// the length first, so an access past the block is a programming error.
class ParameterWords {
 public:
  ParameterWords(const std::uint32_t* words, int length) : words_(words), length_(length) {}

  // The length in bytes; a negative length, or a null block with a positive
  // length, reads as unusable (valid() false).
  int length() const { return length_; }
  bool valid() const { return length_ >= 0 && (words_ != nullptr || length_ == 0); }
  bool hasExactly(int bytes) const { return valid() && length_ == bytes; }
  bool hasAtLeast(int bytes) const { return valid() && length_ >= bytes; }

  std::uint32_t uint32(int index) const {
    ENGINE_CHECK(index >= 0 && static_cast<long long>(index) * 4 + 4 <= length_, "parameter word out of range");
    return words_[index];
  }
  std::int32_t int32(int index) const { return static_cast<std::int32_t>(uint32(index)); }
  float float32(int index) const { return std::bit_cast<float>(uint32(index)); }
  // The signed 32-bit value at any byte offset (blocks may pack values
  // unaligned after a flag byte).
  std::int32_t int32AtByte(int offset) const {
    ENGINE_CHECK(offset >= 0 && static_cast<long long>(offset) + 4 <= length_, "parameter bytes out of range");
    std::int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(words_) + offset, 4);
    return value;
  }
  // The unsigned 16-bit half `index` (half 0 is the low half of word 0).
  std::uint16_t uint16(int index) const {
    ENGINE_CHECK(index >= 0 && static_cast<long long>(index) * 2 + 2 <= length_, "parameter half out of range");
    std::uint16_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(words_) + 2 * index, 2);
    return value;
  }
  std::uint8_t byte(int index) const {
    ENGINE_CHECK(index >= 0 && index < length_, "parameter byte out of range");
    std::uint8_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(words_) + index, 1);
    return value;
  }

 private:
  const std::uint32_t* words_;
  int length_;
};

// The one finite float of a block of exactly 4 bytes, else false.
inline bool readSingleFiniteFloat(const std::uint32_t* words, int length, float& value) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(4)) return false;
  value = block.float32(0);
  return std::isfinite(value);
}

}  // namespace morvanta
