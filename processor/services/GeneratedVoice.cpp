/*
 * Turns three generator values into a new point source: the values are brought into range, passed
 * to a computer function, and the two resulting vectors moved into the node.
 */
#include "processor/services/GeneratedVoice.h"

#include <algorithm>
#include <cmath>

#include "engine/voice/VoiceModelTools.h"
#include "processor/PointSourceNode.h"

namespace morvanta {
namespace {

// NaN needs its own test, since it compares false with both bounds and clamp would hand it back;
// 1.7 becomes 1.
float unitValue(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

}  // namespace

GeneratorValues sanitiseGeneratorValues(float x, float y, float hue) {
  return {unitValue(x), unitValue(y), unitValue(hue)};
}

GeneratedVoiceComputer voiceModelComputer(const VoiceModelNode& model) {
  // Holds the model by reference, without a copy, and looks at it afresh on each call.
  return [&model](const GeneratorValues& values) -> std::optional<GeneratedVoiceData> {
    const GeneratedVoice voice = computeGeneratedVoice(model, values.x, values.y, values.hue);
    GeneratedVoiceData data;
    data.data.assign(voice.data.begin(), voice.data.end());
    data.reducedData.assign(voice.reduced.begin(), voice.reduced.end());
    return data;
  };
}

std::unique_ptr<PointSourceNode> makeGeneratedVoice(const GeneratedVoiceComputer& compute, float x, float y,
                                                    float hue) {
  // Calling an empty std::function would throw, so it is tested first.
  if (!compute) return nullptr;
  std::optional<GeneratedVoiceData> computed = compute(sanitiseGeneratorValues(x, y, hue));
  if (!computed) return nullptr;
  return std::make_unique<PointSourceNode>(std::move(computed->data), std::move(computed->reducedData));
}

}  // namespace morvanta
