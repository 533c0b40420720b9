#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/TensorList.h"
#include "engine/ops/VoiceFeatureFrontEnd.h"

namespace morvanta {

class PeakReferenceNode;
class VectorTensor;

// One analysed frame of a clip.
struct ClipFrame {
  float value = 0.0f;
  std::uint8_t logarithmic = 1;
  std::uint8_t voiced = 0;
  float level = 0.0f;
};

// Analyses a complete recording: per-frame pitch and level records,
// normalised features and the two parts of a voice vector of L values (L the
// peak reference's second parameter): the mixture part (the last M values)
// and the peak-reference part (the first L − M values).
class VoiceAnalysisStream {
 public:
  VoiceAnalysisStream(const VoiceModelNode& model, int pitchVariant, int encoderVariant);
  virtual ~VoiceAnalysisStream();

  bool valid() const;

  // Runs the whole buffer as one stream; headX / headY receive the softmax
  // node's heads of the features.
  virtual void analyzeClip(TensorList& headX, TensorList& headY, TensorList& features, TensorList& recycle,
                           std::vector<ClipFrame>& clip, const float* samples, int count);
  virtual void writeMixture(VectorTensor& target, const TensorList& scores, const TensorList& values);
  virtual void writePeakReference(VectorTensor& target, const TensorList& input);

  // The voice vector's length L and the mixture's length M.
  int vectorSize() const;
  int mixtureSize() const;

 private:
  VoiceFeatureFrontEnd frontEnd_;
  std::unique_ptr<GraphNode> peakNode_;
  PeakReferenceNode* peak_ = nullptr;
  ComputeBackend* backend_ = nullptr;
  std::vector<PitchFrame> records_;
};

}  // namespace morvanta
