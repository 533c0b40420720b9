/*
 * Converts float vectors to base-64 text and back, with the bytes in little-endian order on every
 * machine. Both directions move each value through a 32-bit integer that is swapped only on
 * big-endian hosts, so they must change together.
 */
#include "processor/SampleData.h"

#include <cmath>
#include <cstring>

#include "processor/MidiBinding.h"

namespace morvanta {

juce::String encodeSampleData(std::span<const float> values) {
  juce::MemoryBlock block(values.size() * sizeof(float));
  auto* bytes = static_cast<char*>(block.getData());
  for (std::size_t i = 0; i < values.size(); ++i) {
    juce::uint32 bits = 0;
    // memcpy reads the float's bits without breaking the aliasing rules.
    std::memcpy(&bits, &values[i], sizeof bits);
    bits = juce::ByteOrder::swapIfBigEndian(bits);
    std::memcpy(bytes + i * sizeof bits, &bits, sizeof bits);
  }
  // Four floats make a 16-byte block, so their text starts with "16.".
  return block.toBase64Encoding();
}

std::optional<std::vector<float>> decodeSampleData(const juce::String& text, int count, juce::String& reason) {
  // `count` must not be negative, since it is converted to an unsigned size.
  const auto expectedBytes = static_cast<std::size_t>(count) * sizeof(float);
  const auto block = decodeBase64Block(text, expectedBytes);
  if (!block) {
    reason = "not strict base-64 sample data of " + juce::String(expectedBytes) + " bytes";
    return std::nullopt;
  }
  // Refusing any other length here keeps the loop below within the block.
  if (block->getSize() != expectedBytes) {
    reason = "holds " + juce::String(block->getSize()) + " bytes instead of " + juce::String(expectedBytes);
    return std::nullopt;
  }
  std::vector<float> values(static_cast<std::size_t>(count));
  const auto* bytes = static_cast<const char*>(block->getData());
  for (std::size_t i = 0; i < values.size(); ++i) {
    juce::uint32 bits = 0;
    std::memcpy(&bits, bytes + i * sizeof bits, sizeof bits);
    bits = juce::ByteOrder::swapIfBigEndian(bits);
    std::memcpy(&values[i], &bits, sizeof bits);
    if (!std::isfinite(values[i])) {
      reason = "value " + juce::String(static_cast<int>(i)) + " is not a finite number";
      return std::nullopt;
    }
  }
  return values;
}

}  // namespace morvanta
