#pragma once

// The text form of a voice sample's float vectors in documents: JUCE's
// base-64 form of a memory block ("<byte count>.<characters>") that holds the
// floats as little-endian IEEE 754 single-precision values, four bytes each.
// The decoder accepts only the strict form (see decodeBase64Block) of exactly
// the expected number of finite floats, so a count prefix from a file never
// decides how much is allocated.

#include <juce_core/juce_core.h>

#include <optional>
#include <span>
#include <vector>

namespace morvanta {

// The lengths of the vectors that the audio import makes and the document
// reader requires.
inline constexpr int voiceDataFloats = 128;  // a point's and a set's "data"
inline constexpr int reducedDataFloats = 4;  // a point's "reducedData"

juce::String encodeSampleData(std::span<const float> values);

// The `count` floats of `text`; nothing, with the reason, when the text is
// not strict base-64, does not hold exactly 4 * count bytes, or holds a
// value that is not finite.
std::optional<std::vector<float>> decodeSampleData(const juce::String& text, int count, juce::String& reason);

}  // namespace morvanta
