#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/TensorList.h"
#include "engine/ops/VoiceFeatureFrontEnd.h"

namespace morvanta {

class FeatureNormalizer;
class FrameSynthesizerNode;
class ResidualHeadsNode;
class SpectralPitchTrackerNode;

// The streaming conversion of one voice model: blocks of input samples in,
// one parameter frame per output frame out (the synthesizer's values,
// denormalised, with the frame's f0 in hertz at a fixed position). The pitch
// callback may change each block's pitch records in place; the conditioning
// callback supplies the target voice's conditioning vector for each frame.
//
// Output layout, by the synthesizer's phase-block switch u and frame size P5:
//   u = 0: [v0, max(f0, 70), v1 … v70]           (P5 ≥ 72)
//   u = 1: [v0 … v(P5−2), f0]
// Values that are not finite, an f0 below 0 and an output frame without a
// pitch become 0 and are counted in sanitizedValues(), so the engine never
// sees NaN.
class VoiceSynthesisStream {
 public:
  using PitchCallback = std::function<void(PitchFrame* records, int count, bool endOfStream)>;
  using ConditioningCallback = std::function<void(TensorList& conditioning, int frames)>;

  VoiceSynthesisStream(const VoiceModelNode& model, const VoiceModelInterface::SynthesisOptions& options);
  virtual ~VoiceSynthesisStream();

  // False when a clone could not be made (the model refuses such streams).
  bool valid() const { return valid_; }

  // One block; endOfStream marks the last. Answers false, leaving output
  // untouched, without a conditioning callback; after the last block calls
  // do nothing until reset().
  virtual bool process(TensorList& output, const float* samples, int count, bool endOfStream);
  // Back to the start of a stream; the callbacks stay.
  virtual void reset();
  virtual void setPitchCallback(PitchCallback callback) { pitchCallback_ = std::move(callback); }
  virtual void setConditioningCallback(ConditioningCallback callback) { conditioningCallback_ = std::move(callback); }

  int frameSize() const { return frameSize_; }
  int phaseBlock() const { return phaseBlock_; }
  std::int64_t sanitizedValues() const { return sanitized_; }
  std::size_t queuedPitches() const { return hertzQueue_.size(); }
  std::size_t queuedHeadFrames() const { return headAQueue_.size(); }

 private:
  void frontEndMode0(const float* samples, int count, bool endOfStream);
  void frontEndMode1(const float* samples, int count, bool endOfStream);
  void writeOutput(TensorList& output, bool endOfStream);
  float clean(float value);

  int mode_ = 0;
  int frameSize_ = 0;
  int phaseBlock_ = 0;
  bool valid_ = false;
  bool ended_ = false;
  ComputeBackend* backend_ = nullptr;
  std::unique_ptr<VoiceFeatureFrontEnd> frontEnd_;
  std::unique_ptr<GraphNode> headsNode_;
  ResidualHeadsNode* heads_ = nullptr;
  std::unique_ptr<GraphNode> trackerNode_;
  SpectralPitchTrackerNode* tracker_ = nullptr;
  std::unique_ptr<GraphNode> synthesizerNode_;
  FrameSynthesizerNode* synthesizer_ = nullptr;
  ScalerClone modelScaler_;
  ScalerClone encoderScaler_;
  FeatureNormalizer* outputScaler_ = nullptr;
  PitchCallback pitchCallback_;
  ConditioningCallback conditioningCallback_;
  TensorList features_, recycle_, headA_, headB_, levels_, conditioning_, synthesized_, denormalized_;
  std::vector<PitchFrame> records_;
  std::vector<float> logPitch_;
  std::vector<std::uint8_t> voiced_;
  std::vector<PitchFrame> pitchQueue_;
  std::vector<float> sideQueue_;
  std::deque<std::unique_ptr<VectorTensor>> headAQueue_, headBQueue_;
  std::deque<float> hertzQueue_;
  std::int64_t sanitized_ = 0;
};

}  // namespace morvanta
