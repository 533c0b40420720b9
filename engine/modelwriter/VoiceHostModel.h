#pragma once

// A small voice engine host for tests, benchmarks and demos: direct-cepstral
// streams, a constant aux layer (voicing and shape from its bias), one band
// whose layer gives constant cepstra, and an optional filter stage that
// reproduces its input (pair packing and unpacking around a selecting
// conditioned layer). Parameter frames use mode 1: P values with f0 last.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/modelwriter/VoiceEngineBuilders.h"

namespace morvanta::build {

struct VoiceHostOptions {
  int framesPerWindow = 4;
  std::int32_t sampleRate = 48000;
  float framePeriod = 0.005f;
  // Values per parameter frame (f0 last).
  int frameValues = 9;
  bool glottal = false;
  bool filterStage = false;
  bool gateNoise = false;
  float logGainA = 0.0f;
  float logGainB = 0.0f;
  // Aux layer output: element 0 > 0 is voiced, element 1 the shape key.
  float voicing = 1.0f;
  float shape = 1.0f;
  // Cepstra of the two streams (even width, the same for both); the
  // secondary default c0 = -3 is 260 dB down.
  std::vector<float> primaryCepstrum = std::vector<float>(16, 0.0f);
  std::vector<float> secondaryCepstrum = secondaryDefault();

  static std::vector<float> secondaryDefault() {
    std::vector<float> c(16, 0.0f);
    c[0] = -3.0f;
    return c;
  }
};

NodeSpec voiceHost(const VoiceHostOptions& options = {});

// The filter stage layers that reproduce their input, for frames whose
// conditioning is `conditioningWidth` wide.
NodeSpec pairPackingLayer();
NodeSpec pairUnpackingLayer();
NodeSpec pairSelectingLayer(int conditioningWidth);

// A layer that ignores its input (of `inputWidth` values) and emits `values`.
NodeSpec constantLayer(const std::vector<float>& values, int inputWidth);

}  // namespace morvanta::build
