#pragma once

// Drives a VoiceProcessor block by block from the test's thread, the way the
// audio device would, without a device: an input signal in, the output
// collected. Between blocks it can wait until the worker has caught up, so
// runs are free of underruns however the machine is loaded.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <thread>
#include <vector>

#include "app/ApplicationSettings.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "processor/VoiceProcessor.h"

namespace morvanta::test {

// A settings store without a file, shared by the processors of this test
// process (so no test reads or writes the user's settings). It goes with
// JUCE's shutdown.
inline ApplicationSettings& fileLessSettings() {
  static ApplicationSettings* store = new ApplicationSettings(juce::File(), juce::File());
  return *store;
}

// A processor made as the standalone application makes it, on the portable
// back end; without settings of its own in `setup`, on fileLessSettings().
inline std::unique_ptr<VoiceProcessor> makeStandaloneProcessor(ProcessorServiceSetup setup = {}) {
  if (setup.settings == nullptr) setup.settings = &fileLessSettings();
  juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
  auto processor = std::make_unique<VoiceProcessor>(std::make_unique<PortableBackend>(), std::move(setup));
  juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
  return processor;
}

// Runs the voice map's ticks until it has mixed a timbre whose first value
// is not 0 (the mixing reads the scene that the render thread drew last, so
// the first ticks after a change may find none); gives up after ~10 s.
// Answers whether it mixed.
inline bool tickMapUntilMixed(VoiceProcessor& processor) {
  auto& map = processor.services().mapModel();
  for (int i = 0; i < 10000; ++i) {
    map.probeChanged();
    map.timerCallback();
    if (!map.mixedTimbre().empty() && map.mixedTimbre()[0] != 0.0f) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

struct ProcessorRun {
  std::vector<float> left;
  std::vector<float> right;
};

// Plays `input` through `processor` in blocks of `block` (stereo buffers,
// the signal in both input channels). With `waitForWorker`, each block
// waits (up to 10 s) until the output queue holds a block.
inline ProcessorRun playThrough(VoiceProcessor& processor, const std::vector<float>& input, int block,
                                bool waitForWorker = true) {
  ProcessorRun run;
  juce::AudioBuffer<float> buffer(2, block);
  juce::MidiBuffer midi;
  for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(block)) {
    if (waitForWorker && processor.chainRunning()) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (processor.blockPath().outputQueue().size() < static_cast<std::size_t>(block) &&
             std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < block; ++i) {
        const std::size_t k = start + static_cast<std::size_t>(i);
        buffer.setSample(c, i, k < input.size() ? input[k] : 0.0f);
      }
    processor.processBlock(buffer, midi);
    for (int i = 0; i < block; ++i) {
      run.left.push_back(buffer.getSample(0, i));
      run.right.push_back(buffer.getSample(1, i));
    }
  }
  return run;
}

// Plays `input` (whole blocks of 128; the signal in both input channels)
// through a processor with a synchronous worker, running the worker's cycles
// before the first block and after each block, so runs repeat bit for bit.
// `beforeBlock` is called with each block's first sample index. Answers
// channel 0.
inline std::vector<float> playSynchronously(VoiceProcessor& processor, const std::vector<float>& input,
                                            const std::function<void(std::size_t)>& beforeBlock = {}) {
  std::vector<float> output;
  processor.runWorkerCycles();
  juce::AudioBuffer<float> buffer(2, 128);
  juce::MidiBuffer midi;
  for (std::size_t start = 0; start + 128 <= input.size(); start += 128) {
    if (beforeBlock) beforeBlock(start);
    for (int c = 0; c < 2; ++c) buffer.copyFrom(c, 0, input.data() + start, 128);
    processor.processBlock(buffer, midi);
    processor.runWorkerCycles();
    output.insert(output.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 128);
  }
  return output;
}

// A deterministic test signal: a few sines and a click train.
inline std::vector<float> testSignal(std::size_t length) {
  std::vector<float> signal(length);
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i);
    signal[i] = static_cast<float>(0.3 * std::sin(0.0123 * t) + 0.2 * std::sin(0.171 * t) +
                                   (i % 997 == 0 ? 0.4 : 0.0));
  }
  return signal;
}

}  // namespace morvanta::test
