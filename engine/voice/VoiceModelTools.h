#pragma once

// What the tools and the document's voices ask of a loaded voice model: a
// generated voice from the timbre editor's three values, the analysis of a
// recording into a voice vector with pitch statistics, and an offline
// rendering of a recording through the synthesis stream and an engine host
// (the chain the processor builds, without its rate stages).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/voice/ScalarEncoder.h"

namespace morvanta {

class LoadedVoiceModel;
class VoiceModelNode;

struct GeneratedVoice {
  std::array<float, kVoiceVectorSize> data{};
  // (ln α, shape, breathiness, tilt).
  std::array<float, 4> reduced{};
};
GeneratedVoice computeGeneratedVoice(const VoiceModelNode& model, float x, float y, float hue);

struct AnalysedVoice {
  std::vector<float> vector;
  // Percentiles 10, 25, 50, 75, 90 of the voiced frames' notes.
  std::array<float, 5> pitchStats{};
  int frames = 0;
  int voicedFrames = 0;
};
// 48 kHz samples. voicedFrames 0 means the vector is the model's neutral one.
AnalysedVoice analyseVoice(const VoiceModelNode& model, const float* samples, int count);

struct RenderSettings {
  // A latency option text (the processor's table); ignored when nonRealtime.
  std::string option = "Highest Quality";
  bool nonRealtime = false;
  // Semitones; the pitch callback moves every record.
  int shift = 0;
  // The conditioning vector (zeros: the neutral voice).
  std::vector<float> voiceVector = std::vector<float>(kVoiceVectorSize, 0.0f);
};
struct RenderResult {
  std::vector<float> samples;
  // Zero samples fed until the first output (c), that output's length (e),
  // and the delay removed (c − e).
  int primedSamples = 0;
  int firstOutputSamples = 0;
  int delay = 0;
  // The host used (0 or 1).
  int host = 0;
  bool ok = false;
};
// 48 kHz in, 48 kHz out, aligned with the input and of its length.
RenderResult renderOffline(LoadedVoiceModel& model, const float* samples, int count, const RenderSettings& settings);

}  // namespace morvanta
