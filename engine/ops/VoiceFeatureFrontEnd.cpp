#include "engine/ops/VoiceFeatureFrontEnd.h"

#include <cmath>

#include "engine/modules/FeatureNormalizer.h"
#include "engine/ops/PositionalEncodingNode.h"
#include "engine/ops/SpectralEncoderNode.h"
#include "engine/ops/SpectralPitchTrackerNode.h"

namespace morvanta {

VoiceFeatureFrontEnd::VoiceFeatureFrontEnd(const VoiceModelNode& model, int pitchVariant, int encoderVariant) {
  if (model.mode() == 0 && model.positionalTracker() != nullptr) {
    trackerNode_ = model.positionalTracker()->clone(nullptr);
    if (auto* tracker = dynamic_cast<PositionalEncodingNode*>(trackerNode_.get())) {
      tracker->selectVariant(VoiceModelNode::resolve(pitchVariant, tracker->variantCount()));
      tracker_ = tracker;
    }
  } else if (model.mode() == 1 && model.spectralTracker() != nullptr) {
    trackerNode_ = model.spectralTracker()->clone(nullptr);
    if (auto* tracker = dynamic_cast<SpectralPitchTrackerNode*>(trackerNode_.get())) {
      tracker->selectDecoder(VoiceModelNode::resolve(pitchVariant, tracker->decoderCount()));
      tracker_ = tracker;
    }
  }
  if (model.encoder() != nullptr) {
    encoderNode_ = model.encoder()->clone(nullptr);
    encoder_ = dynamic_cast<SpectralEncoderNode*>(encoderNode_.get());
    if (encoder_ != nullptr) encoder_->selectVariant(VoiceModelNode::resolve(encoderVariant, encoder_->variantCount()));
  }
  scaler_ = cloneScaler(model.featureScalerNode());
}

float VoiceFeatureFrontEnd::noteOf(float hertz) { return 17.31234f * std::log(hertz / 440.0f) + 69.0f; }

void VoiceFeatureFrontEnd::step(TensorList& features, TensorList& recycle, std::vector<PitchFrame>& records,
                                const float* samples, int count, bool endOfStream) {
  lastEndOfStream_ = endOfStream;
  encoder_->process(work_, samples, count, endOfStream);
  for (auto& frame : work_.tensors) featureQueue_.push_back(std::move(frame));
  work_.tensors.clear();

  trackerRecords_.clear();
  tracker_->process(trackerRecords_, samples, count, endOfStream);
  for (const PitchFrame& r : trackerRecords_) pitchQueue_.push_back(r);

  // The caller's previous frames become this step's spare storage.
  for (auto& frame : recycle.tensors) work_.tensors.push_back(std::move(frame));
  recycle.tensors.clear();
  recycle.endOfStream = endOfStream;

  const std::size_t m = std::min(pitchQueue_.size(), featureQueue_.size());
  records.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    recycle.tensors.push_back(std::move(featureQueue_.front()));
    featureQueue_.pop_front();
    const PitchFrame record = pitchQueue_.front();
    pitchQueue_.pop_front();
    records[i] = record;
    const float f = record.logarithmic != 0 ? std::exp(record.value) : record.value;
    VectorTensor& frame = recycle[i];
    const float note = noteOf(f);
    if (frame.size() > 0) frame.set(frame.size() - 1, std::isfinite(note) ? note : 0.0f);
  }
  scaler_.scaler->normalizeList(features, recycle, true);
  features.endOfStream = recycle.endOfStream;
}

void VoiceFeatureFrontEnd::clear() {
  // The analysis nodes start a new stream too, so that a cleared front end
  // repeats its output exactly.
  if (tracker_ != nullptr) tracker_->reset();
  if (encoder_ != nullptr) encoder_->reset();
  clearTensorList(work_);
  trackerRecords_.clear();
  featureQueue_.clear();
  pitchQueue_.clear();
  lastEndOfStream_ = false;
}

}  // namespace morvanta
