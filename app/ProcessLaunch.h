#pragma once

// The only ways the program hands anything to other programs: opening a web
// address in the browser, starting a file, showing a file in the file
// manager. Everything goes through this table, so tests can replace the
// calls and count them (the update download must make none).

#include <juce_core/juce_core.h>

namespace morvanta {

struct ProcessLaunchCalls {
  bool (*openDocument)(const juce::String& address);
  bool (*startAsProcess)(const juce::File& file);
  void (*revealToUser)(const juce::File& file);
};

// The calls in use (JUCE's unless a test replaced them).
ProcessLaunchCalls& processLaunchCalls();

}  // namespace morvanta
