#pragma once

// The processor's editor until the main editor exists: what the processor
// is doing, as lines of text refreshed ten times a second: the model status
// (or why it could not be loaded), the audio device, the latency option and
// latency, the processing load and the input meter.

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvanta {

class VoiceProcessor;

class ProcessorStatusView final : public juce::AudioProcessorEditor, private juce::Timer {
 public:
  static constexpr int defaultWidth = 860;
  static constexpr int defaultHeight = 560;

  explicit ProcessorStatusView(VoiceProcessor& processor);
  ~ProcessorStatusView() override;

  // The lines as shown now.
  juce::StringArray statusLines() const;

  void paint(juce::Graphics& g) override;

 private:
  void timerCallback() override;

  VoiceProcessor& processor_;
  juce::StringArray shown_;
};

}  // namespace morvanta
