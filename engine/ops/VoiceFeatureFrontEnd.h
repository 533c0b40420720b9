#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/modules/TensorList.h"
#include "engine/ops/PitchTracker.h"
#include "engine/ops/VoiceModelNode.h"

namespace morvanta {

// The front end of the voice model's streams: the pitch tracker and the
// spectral encoder run on the same samples, and their frames are paired one
// to one in input order (the side that runs ahead waits in its queue). Each
// paired feature frame gets the frame's pitch as a note number in its last
// element and is normalised by the model's feature scaler.
class VoiceFeatureFrontEnd {
 public:
  // Clones for pitch variant p and encoder variant e (negative: the last).
  // valid() is false when a clone could not be made.
  VoiceFeatureFrontEnd(const VoiceModelNode& model, int pitchVariant, int encoderVariant);

  bool valid() const { return tracker_ != nullptr && encoder_ != nullptr && scaler_.scaler != nullptr; }

  // features: the normalised frames; recycle: the same frames before
  // normalisation (the caller's previous recycle frames are taken back for
  // reuse); records: one pitch record per frame.
  void step(TensorList& features, TensorList& recycle, std::vector<PitchFrame>& records, const float* samples,
            int count, bool endOfStream);
  // Drops every queued frame and record and restarts the tracker and encoder.
  void clear();

  // 17.31234 ln(f / 440) + 69 in single precision.
  static float noteOf(float hertz);

  SpectralEncoderNode& encoder() { return *encoder_; }
  std::size_t queuedFeatures() const { return featureQueue_.size(); }
  std::size_t queuedPitches() const { return pitchQueue_.size(); }

 private:
  std::unique_ptr<GraphNode> trackerNode_;
  PitchTracker* tracker_ = nullptr;
  std::unique_ptr<GraphNode> encoderNode_;
  SpectralEncoderNode* encoder_ = nullptr;
  ScalerClone scaler_;
  std::deque<std::unique_ptr<VectorTensor>> featureQueue_;
  std::deque<PitchFrame> pitchQueue_;
  TensorList work_;
  std::vector<PitchFrame> trackerRecords_;
  bool lastEndOfStream_ = false;
};

}  // namespace morvanta
