#pragma once

// The demo model: a spectral front end built only from registered layers,
// Sequential[StftNode (magnitudes, 512-point, hop 128, Hann) -> LinearNode
// (a triangular filter bank) -> LayerNormNode]. model_tool writes it and
// the model-file tests load it.

#include "engine/modelwriter/ModelWriter.h"
#include "engine/modelwriter/WeightRecords.h"

namespace morvanta {

struct DemoModelConfig {
  int fftLength = 512;
  int hop = 128;
  int bands = 40;
  float sampleRate = 48000.0f;
  float epsilon = 1e-5f;
};

// bands triangles over fftLength / 2 + 1 bins, evenly spaced on the mel
// scale from 0 Hz to half the sample rate, each peaking at 1 on its centre.
DenseWeights triangularFilterBank(int fftLength, int bands, float sampleRate);

NodeSpec demoModelSpec(const DemoModelConfig& config = {});

}  // namespace morvanta
