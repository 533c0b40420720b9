#pragma once

// An audio source that resamples another one, channel by channel, with the
// high-quality converter (quality 0). Imports use it to bring files to the
// analysis rate. It reads the inner source in pieces of at most the prepared
// block plus 64 samples, so any request size is safe, and it delivers
// silence until it is prepared or when the rates cannot be converted (a file
// header may claim a rate of 0, NaN or far beyond what any device runs at).

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace morvanta {

class RateConverter;

class ResamplingSource : public juce::AudioSource {
 public:
  ResamplingSource(juce::AudioSource* inner, bool ownsInner, double sourceRate, double targetRate, int channelCount);
  ~ResamplingSource() override;

  // Prepares the inner source for round(blockSize * source rate / target
  // rate) samples per block and makes one converter per channel. The rate
  // argument is the target rate given at construction; it is not used.
  void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
  void releaseResources() override;
  void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;

  // The block size the inner source was last prepared for (0 before).
  int innerBlockSize() const { return innerBlockSize_; }
  // The most input one converter call takes (0 without converters).
  int converterInputLength() const;

 private:
  struct Channel;

  bool ready() const { return !channels_.empty(); }

  double ratio_;
  double sourceRate_;
  double targetRate_;
  int channelCount_;
  juce::AudioBuffer<float> workBuffer_;
  juce::OptionalScopedPointer<juce::AudioSource> inner_;
  std::vector<Channel> channels_;
  int innerBlockSize_ = 0;
};

}  // namespace morvanta
