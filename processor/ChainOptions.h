#pragma once

// What a latency option changes in the processing chain: the voice model's
// synthesis stream variants, which engine host is cloned and how many
// samples the worker takes per cycle. The option texts are compared exactly;
// an unknown text, or realtime latency switched off, builds the chain of
// "Highest Quality".

#include <juce_core/juce_core.h>

#include <memory>

namespace morvanta {

class VoiceChainStage;
class VoiceModelNode;

struct ChainOptions {
  juce::String option;        // the option the chain is built for
  int pitchVariant = -1;      // -1: the last variant
  int encoderVariant = -1;
  int synthesizerIndex = -1;
  int engineChild = 0;        // the engine host cloned: 0 (falling back to 1) or 1
  int cycleSize = 16;         // samples per worker cycle
};

// `option` is the document's "realtimeLatencyOption", used only while
// `useRealtimeLatency` is on; the cycle is 16 samples for realtime latency
// on a realtime device, else 25 ms at `rate`.
ChainOptions chainOptionsFor(const juce::String& option, bool useRealtimeLatency, bool nonRealtime, double rate);

// The latency options that a model must be able to build, in menu order,
// followed by the chain for realtime latency off.
juce::StringArray latencyOptionTexts();

// What a loaded model gives the processor: new voice stages (a synthesis
// stream with a clone of an engine host) for a set of options.
class VoiceStageSource {
 public:
  virtual ~VoiceStageSource() = default;
  // A new stage for `options`; null with `reason` set when none can be made.
  virtual std::unique_ptr<VoiceChainStage> makeVoiceStage(const ChainOptions& options, juce::String& reason) = 0;
  // The voice model that generated voices come from (null: the model makes
  // none). It lives as long as the source.
  virtual const VoiceModelNode* voiceModel() const { return nullptr; }
};

}  // namespace morvanta
