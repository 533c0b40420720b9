#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvanta {

class PointSourceNode;
class VoiceModelNode;

// The timbre editor's three generator values as the voice computation takes
// them: each in 0..1, with NaN read as 0 (a NaN would make the embedding's
// cosines NaN and their integer conversion undefined).
struct GeneratorValues {
  float x = 0.0f;
  float y = 0.0f;
  float hue = 0.0f;

  bool operator==(const GeneratorValues&) const = default;
};
GeneratorValues sanitiseGeneratorValues(float x, float y, float hue);

// The voice data that the voice model computes from the generator values:
// the 128-value timbre vector and its 4-value reduced point.
struct GeneratedVoiceData {
  std::vector<float> data;
  std::vector<float> reducedData;
};

// Computes the data of a generated voice; the voice model provides it once a
// model is loaded.
using GeneratedVoiceComputer = std::function<std::optional<GeneratedVoiceData>(const GeneratorValues&)>;

// The computation of a loaded voice model: its noise node and layer wrapper
// turn the values' embedding into the voice. The model must outlive the
// computer.
GeneratedVoiceComputer voiceModelComputer(const VoiceModelNode& model);

// A new voice source generated from (x, y, hue): none when there is no
// computer (no model loaded) or it answers nothing; otherwise a
// PointSourceNode holding the computed data and reduced data.
std::unique_ptr<PointSourceNode> makeGeneratedVoice(const GeneratedVoiceComputer& compute, float x, float y, float hue);

}  // namespace morvanta
