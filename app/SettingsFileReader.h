#pragma once

// Reading the bytes of a settings file into a tree, refusing anything that is
// not plainly a well-formed settings document.
//
// JUCE's XML parser is lenient (it accepts a document cut off inside a tag,
// and text after the root), recurses once per nesting level without a limit
// and expands entities declared in a DOCTYPE. So the bytes are first checked
// here, without recursion: at most 128 MiB, valid UTF-8 without control
// characters (tab and line ends aside), one root element,
// every tag closed and matched, at most 16 levels of nesting, attributes
// quoted and unique, none named "base64:..." (JUCE would decode those with
// its size-trusting decoder), only the predefined and numeric entity
// references, no text content
// outside attributes (a settings tree has none), and no DOCTYPE, ENTITY or
// other declaration. Only then does JUCE parse them and build the tree.

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace morvanta {

inline constexpr std::size_t maxSettingsFileBytes = std::size_t{128} << 20;
inline constexpr int maxSettingsNesting = 16;

struct SettingsReadResult {
  juce::ValueTree tree;  // valid exactly when reason is empty
  juce::String reason;   // why the bytes were refused

  bool wasOk() const { return reason.isEmpty(); }
};

// The reason the bytes are not a well-formed document as described above, or
// "" when they are.
juce::String checkSettingsXml(const char* data, std::size_t size);

// Checks, parses and converts the bytes of a settings file.
SettingsReadResult readSettingsXml(const void* data, std::size_t size);

// Reading stored values. A boolean is "1", "0", "true" or "false" (or a bool
// or 0/1 set in this run); an integer is plain decimal text in the range of
// int (or a number set in this run). Anything else, and a missing key, gives
// the fallback.
bool readSettingBool(const juce::ValueTree& section, const juce::Identifier& key, bool fallback);
int readSettingInt(const juce::ValueTree& section, const juce::Identifier& key, int fallback);

}  // namespace morvanta
