#pragma once

// Runs a recording through the voice processor the way an audio device
// would, block by block, without a device: the offline counterpart of the
// live path, used by vp-render and its tests. In "nonrealtime" mode the
// processor is told it runs offline and its worker thread runs; in
// "realtime-cycle" mode the realtime chain is built and the worker's cycles
// run on the calling thread after each block, so runs repeat bit for bit.

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "processor/ModelFileLoader.h"

namespace morvanta {

struct ProcessorRenderSettings {
  double rate = 48000.0;
  int block = 512;
  juce::String option{"Highest Quality"};  // the realtime latency option
  bool realtimeLatency = true;             // the document's realtime latency switch
  bool nonRealtimeMode = false;            // else realtime-cycle
  // Generator values (x, y, hue): generateMode on, the model's generated
  // voice conditions the engine (as while the timbre editor is open).
  std::optional<std::array<float, 3>> generate;
  // A preset document applied before the model loads (empty: none).
  std::vector<std::uint8_t> preset;
  ModelFileLocations model;
};

struct ProcessorRenderResult {
  bool ok = false;
  std::string error;          // why not
  std::vector<float> output;  // channel 0, the input's length
  int preRoll = 0;
  int workerLatency = 0;
  int reported = 0;  // getLatencySamples()
  juce::String option;  // the option the chain was built for
  int underruns = 0;
  double seconds = 0.0;  // wall time of the block loop
};

class VoiceProcessor;

// Mono input at settings.rate.
ProcessorRenderResult renderThroughProcessor(const std::vector<float>& input, const ProcessorRenderSettings& settings);

// The delay d for which `output` is `input` delayed by d samples bit for
// bit (zeros before it), or nothing when there is none.
std::optional<int> passThroughDelay(const std::vector<float>& input, const std::vector<float>& output);

// Sets the document's realtime latency switch and option and tells the
// processor at once (as the settings do), so the next chain is built for
// them; a prepared processor rebuilds its chain now.
void setLatencySettings(VoiceProcessor& processor, bool realtimeLatency, const juce::String& option);

// The shipped model beside the running program (Resources/models), else the
// source tree's.
juce::File defaultModelFile();

// What the timbre editor does: sets the document's generator values (x,
// y, hue) and switches generateMode on (posting its event, which the
// processor hears at once), so the engine is conditioned with the voice the
// model generates for them as soon as a model is loaded.
void useGeneratedVoice(VoiceProcessor& processor, const std::array<float, 3>& values);

}  // namespace morvanta
