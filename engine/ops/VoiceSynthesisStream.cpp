#include "engine/ops/VoiceSynthesisStream.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/FeatureNormalizer.h"
#include "engine/ops/FrameSynthesizerNode.h"
#include "engine/ops/ResidualHeadsNode.h"
#include "engine/ops/SpectralEncoderNode.h"
#include "engine/ops/SpectralPitchTrackerNode.h"
#include "engine/tensor/ComputeBackend.h"

namespace morvanta {
namespace {

// The child of `owner` that implements `scaler`, or null.
const GraphNode* scalerChild(const GraphNode& owner, const FeatureNormalizer* scaler) {
  if (scaler == nullptr) return nullptr;
  for (std::size_t i = 0; i < owner.childCount(); ++i)
    if (dynamic_cast<const FeatureNormalizer*>(owner.child(i)) == scaler) return owner.child(i);
  return nullptr;
}

// Moves the first `count` frames of `queue` to the back of `list`.
void takeFront(std::deque<std::unique_ptr<VectorTensor>>& queue, TensorList& list, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    list.tensors.push_back(std::move(queue.front()));
    queue.pop_front();
  }
}

}  // namespace

VoiceSynthesisStream::VoiceSynthesisStream(const VoiceModelNode& model,
                                           const VoiceModelInterface::SynthesisOptions& options)
    : mode_(model.mode()), backend_(model.context()) {
  const int index = VoiceModelNode::resolve(options.synthesizer, model.synthesizerCount());
  FrameSynthesizerNode* synthesizer = model.synthesizer(index);
  if (synthesizer == nullptr || model.encoder() == nullptr) return;
  synthesizerNode_ = synthesizer->clone(nullptr);
  synthesizer_ = dynamic_cast<FrameSynthesizerNode*>(synthesizerNode_.get());
  if (synthesizer_ == nullptr) return;
  frameSize_ = synthesizer_->frameSize();
  phaseBlock_ = synthesizer_->phaseBlock();
  if (mode_ == 0) {
    frontEnd_ = std::make_unique<VoiceFeatureFrontEnd>(model, options.pitchVariant, options.encoderVariant);
    if (!frontEnd_->valid() || model.heads() == nullptr) return;
    headsNode_ = model.heads()->clone(nullptr);
    heads_ = dynamic_cast<ResidualHeadsNode*>(headsNode_.get());
    if (heads_ == nullptr) return;
  } else {
    if (model.spectralTracker() == nullptr) return;
    trackerNode_ = model.spectralTracker()->clone(nullptr);
    tracker_ = dynamic_cast<SpectralPitchTrackerNode*>(trackerNode_.get());
    if (tracker_ == nullptr) return;
    tracker_->selectDecoder(VoiceModelNode::resolve(options.pitchVariant, tracker_->decoderCount()));
  }
  if (model.outputScalerNode() != nullptr) modelScaler_ = cloneScaler(model.outputScalerNode());
  encoderScaler_ = cloneScaler(scalerChild(*model.encoder(), model.encoder()->scaler()));
  outputScaler_ = phaseBlock_ == 0 ? modelScaler_.scaler : encoderScaler_.scaler;
  valid_ = outputScaler_ != nullptr;
}

VoiceSynthesisStream::~VoiceSynthesisStream() = default;

void VoiceSynthesisStream::reset() {
  if (frontEnd_) frontEnd_->clear();
  if (heads_ != nullptr) heads_->reset();
  if (synthesizer_ != nullptr) synthesizer_->reset();
  if (tracker_ != nullptr) tracker_->reset();
  for (TensorList* list :
       {&features_, &recycle_, &headA_, &headB_, &levels_, &conditioning_, &synthesized_, &denormalized_})
    clearTensorList(*list);
  records_.clear();
  logPitch_.clear();
  voiced_.clear();
  pitchQueue_.clear();
  sideQueue_.clear();
  headAQueue_.clear();
  headBQueue_.clear();
  hertzQueue_.clear();
  ended_ = false;
}

void VoiceSynthesisStream::frontEndMode0(const float* samples, int count, bool endOfStream) {
  frontEnd_->step(features_, recycle_, records_, samples, count, endOfStream);
  if (pitchCallback_ && (!records_.empty() || endOfStream))
    pitchCallback_(records_.data(), static_cast<int>(records_.size()), endOfStream);
  logPitch_.resize(records_.size());
  voiced_.resize(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    logPitch_[i] = records_[i].logarithmic == 0 ? std::log(records_[i].value) : records_[i].value;
    voiced_[i] = records_[i].voiced;
  }
  heads_->process(headA_, headB_, features_);
  synthesizer_->measureLevels(levels_, synthesizer_->levelMode() == 0 ? features_ : recycle_, voiced_);
}

void VoiceSynthesisStream::frontEndMode1(const float* samples, int count, bool endOfStream) {
  tracker_->analyze(samples, count, endOfStream);
  records_.clear();
  logPitch_.clear();
  tracker_->decode(records_, &logPitch_, endOfStream);
  if (pitchCallback_ && (!records_.empty() || endOfStream))
    pitchCallback_(records_.data(), static_cast<int>(records_.size()), endOfStream);
  pitchQueue_.insert(pitchQueue_.end(), records_.begin(), records_.end());
  sideQueue_.insert(sideQueue_.end(), logPitch_.begin(), logPitch_.end());
  records_.clear();
  logPitch_.clear();
  tracker_->computeFeatureHeads(headA_, headB_, endOfStream);
  for (auto& t : headB_.tensors) headBQueue_.push_back(std::move(t));
  for (auto& t : headA_.tensors) headAQueue_.push_back(std::move(t));
  headA_.tensors.clear();
  headB_.tensors.clear();

  const std::size_t n =
      std::min(std::min(headAQueue_.size(), headBQueue_.size()), std::min(sideQueue_.size(), pitchQueue_.size()));
  records_.assign(pitchQueue_.begin(), pitchQueue_.begin() + static_cast<std::ptrdiff_t>(n));
  logPitch_.resize(n);
  resizeTensorList(levels_, backend_, static_cast<int>(n), 2);
  levels_.endOfStream = endOfStream;
  for (std::size_t i = 0; i < n; ++i) {
    const PitchFrame& r = records_[i];
    logPitch_[i] = r.logarithmic == 0 ? std::log(r.value) : r.value;
    levels_[i].set(0, r.voiced != 0 ? 1.0f : 0.0f);
    levels_[i].set(1, sideQueue_[i]);
  }
  pitchQueue_.erase(pitchQueue_.begin(), pitchQueue_.begin() + static_cast<std::ptrdiff_t>(n));
  sideQueue_.erase(sideQueue_.begin(), sideQueue_.begin() + static_cast<std::ptrdiff_t>(n));
  takeFront(headBQueue_, headB_, n);
  takeFront(headAQueue_, headA_, n);
  headA_.endOfStream = headB_.endOfStream = endOfStream;
}

float VoiceSynthesisStream::clean(float value) {
  if (std::isfinite(value)) return value;
  ++sanitized_;
  return 0.0f;
}

void VoiceSynthesisStream::writeOutput(TensorList& output, bool endOfStream) {
  const std::size_t k = denormalized_.size();
  resizeTensorList(output, backend_, static_cast<int>(k), frameSize_);
  output.endOfStream = endOfStream;
  for (std::size_t i = 0; i < k; ++i) {
    float f0 = 0.0f;
    if (i < hertzQueue_.size()) {
      f0 = hertzQueue_[i];
    } else {
      ++sanitized_;
    }
    if (!(f0 >= 0.0f) || !std::isfinite(f0)) {
      ++sanitized_;
      f0 = 0.0f;
    }
    const VectorTensor& values = denormalized_[i];
    VectorTensor& out = output[i];
    const auto value = [&](int j) { return j < values.size() ? clean(values.get(j)) : 0.0f; };
    if (phaseBlock_ == 0) {
      out.set(0, value(0));
      out.set(1, std::max(f0, 70.0f));
      for (int j = 2; j < frameSize_; ++j) out.set(j, j <= 71 ? value(j - 1) : 0.0f);
    } else {
      for (int j = 0; j + 1 < frameSize_; ++j) out.set(j, value(j));
      out.set(frameSize_ - 1, f0);
    }
  }
  const std::size_t drop = std::min(k, hertzQueue_.size());
  hertzQueue_.erase(hertzQueue_.begin(), hertzQueue_.begin() + static_cast<std::ptrdiff_t>(drop));
}

bool VoiceSynthesisStream::process(TensorList& output, const float* samples, int count, bool endOfStream) {
  if (!valid_ || ended_) return false;
  if (!conditioningCallback_) return false;
  ended_ = endOfStream;
  if (mode_ == 0)
    frontEndMode0(samples, count, endOfStream);
  else
    frontEndMode1(samples, count, endOfStream);

  clearTensorList(conditioning_);
  conditioning_.endOfStream = endOfStream;
  const int frames = static_cast<int>(headA_.size());
  conditioning_.tensors.reserve(static_cast<std::size_t>(frames));
  conditioningCallback_(conditioning_, frames);

  synthesizer_->synthesize(synthesized_, headB_, headA_, levels_, conditioning_, logPitch_);
  outputScaler_->denormalizeList(denormalized_, synthesized_);
  for (const PitchFrame& r : records_) hertzQueue_.push_back(r.logarithmic != 0 ? std::exp(r.value) : r.value);
  writeOutput(output, endOfStream);
  return true;
}

}  // namespace morvanta
