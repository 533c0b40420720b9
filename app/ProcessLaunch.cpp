/*
 * Keeps the launch calls in one function-local static table, returned by reference so that a
 * replaced entry reaches later callers.
 */
#include "app/ProcessLaunch.h"

namespace morvanta {

ProcessLaunchCalls& processLaunchCalls() {
  static ProcessLaunchCalls calls{
      [](const juce::String& address) { return juce::Process::openDocument(address, {}); },
      [](const juce::File& file) { return file.startAsProcess(); },
      [](const juce::File& file) { file.revealToUser(); },
  };
  return calls;
}

}  // namespace morvanta
