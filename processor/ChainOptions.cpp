/*
 * Turns a latency option text into the settings of a chain: the struct's defaults already describe
 * the highest quality, and a recognised faster option overrides just the fields that differ.
 */
#include "processor/ChainOptions.h"

#include "processor/PresetDocument.h"

namespace morvanta {

ChainOptions chainOptionsFor(const juce::String& option, bool useRealtimeLatency, bool nonRealtime, double rate) {
  ChainOptions options;
  options.option = useRealtimeLatency ? option : juce::String("Highest Quality");
  if (options.option == "Lowest Latency") {
    options.pitchVariant = options.encoderVariant = options.synthesizerIndex = 0;
    options.engineChild = 1;
  } else if (options.option == "Lower Latency") {
    options.pitchVariant = options.encoderVariant = options.synthesizerIndex = 0;
  } else if (options.option == "Higher Quality") {
    options.pitchVariant = options.encoderVariant = 0;
  }
  // The cast drops the fraction: at 44100 Hz the 25 ms cycle is 1102 samples, not 1102.5.
  options.cycleSize = useRealtimeLatency && !nonRealtime ? 16 : static_cast<int>(rate * 0.025);
  return options;
}

juce::StringArray latencyOptionTexts() {
  juce::StringArray texts;
  for (const char* label : latencyOptionLabels()) texts.add(label);
  return texts;
}

}  // namespace morvanta
