#pragma once

// Strict parsing of JSON text from files (presets, the saved state, the
// records of the predefined voices).
//
// JUCE's JSON parser recurses once per nesting level without a limit, reads
// past the end of the text after a lone "-", and overflows signed integers
// on long digit runs, so outside text never reaches it unchecked. Before
// parsing, the bytes are checked:
//  - at most maxJsonBytes, and a count that is not negative;
//  - well-formed UTF-8 (no overlong forms, no surrogates) without NUL bytes;
//  - outside strings: at most maxJsonNesting levels of arrays and objects,
//    every "-" directly followed by a digit, at most 18 digits before a
//    number's point or exponent and at most 4 significant exponent digits,
//    and nothing but white space after the top-level value.
// What passes is parsed by juce::JSON, whose "line:column: error: ..." text
// is the reason for anything else it refuses.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace morvanta {

inline constexpr std::int64_t maxJsonBytes = std::int64_t{64} << 20;
inline constexpr int maxJsonNesting = 16;

// Parses `size` bytes into `result` (an object or an array). On failure
// `result` is void and the Result's text says why.
juce::Result parseStrictJson(const void* data, std::int64_t size, juce::var& result);

// Whether the bytes are well-formed UTF-8 without NUL bytes.
bool isStrictUtf8(const char* data, std::size_t size);

// The text with each pair of UTF-16 surrogate code points (which JUCE's
// parser makes of a "\ud83d\ude00" escape) joined into the one code point
// they stand for; nothing when a surrogate is left without its partner.
std::optional<juce::String> joinSurrogatePairs(const juce::String& text);

}  // namespace morvanta
