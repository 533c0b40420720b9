#include "engine/ops/VoiceAnalysisStream.h"

#include <algorithm>
#include <cmath>

#include "engine/ops/PeakReferenceNode.h"
#include "engine/ops/SoftmaxNode.h"
#include "engine/tensor/ComputeBackend.h"

namespace morvanta {

VoiceAnalysisStream::VoiceAnalysisStream(const VoiceModelNode& model, int pitchVariant, int encoderVariant)
    : frontEnd_(model, pitchVariant, encoderVariant), backend_(model.context()) {
  if (model.peakReference() != nullptr) {
    peakNode_ = model.peakReference()->clone(nullptr);
    peak_ = dynamic_cast<PeakReferenceNode*>(peakNode_.get());
  }
}

VoiceAnalysisStream::~VoiceAnalysisStream() = default;

bool VoiceAnalysisStream::valid() const { return frontEnd_.valid() && peak_ != nullptr && peak_->softmax() != nullptr; }

int VoiceAnalysisStream::vectorSize() const { return peak_ != nullptr ? peak_->l() : 0; }

int VoiceAnalysisStream::mixtureSize() const { return peak_ != nullptr ? peak_->softmax()->shape().m : 0; }

void VoiceAnalysisStream::analyzeClip(TensorList& headX, TensorList& headY, TensorList& features, TensorList& recycle,
                                      std::vector<ClipFrame>& clip, const float* samples, int count) {
  records_.clear();
  if (count <= 0 || samples == nullptr) {
    // An empty clip has no frames (the analysis would still flush a padded one).
    for (TensorList* list : {&headX, &headY, &features, &recycle}) clearTensorList(*list);
    return;
  }
  frontEnd_.step(features, recycle, records_, samples, count, true);
  frontEnd_.clear();
  SoftmaxNode& softmax = *peak_->softmax();
  softmax.computeHeads(headX, headY, features);
  softmax.reset();
  clip.reserve(clip.size() + records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    ClipFrame frame;
    frame.value = records_[i].value;
    frame.logarithmic = records_[i].logarithmic;
    frame.voiced = records_[i].voiced;
    float level = 0.0f;
    if (i < features.size()) {
      const VectorTensor& f = features[i];
      const int n = f.size();
      float sum = 0.0f;
      for (int k = 0; k + 1 < n; ++k) sum += std::exp(f.get(k));
      level = n > 1 ? std::log(std::max(sum / static_cast<float>(n - 1), 1e-20f)) : std::log(1e-20f);
    }
    frame.level = level;
    clip.push_back(frame);
  }
}

void VoiceAnalysisStream::writeMixture(VectorTensor& target, const TensorList& scores, const TensorList& values) {
  const int m = mixtureSize();
  const int l = vectorSize();
  auto mixture = backend_->createVector(m, true);
  peak_->softmax()->mix(*mixture, scores, values);
  for (int i = 0; i < m && i < mixture->size(); ++i) {
    const int at = l - m + i;
    if (at >= 0 && at < target.size()) target.set(at, mixture->get(i));
  }
}

void VoiceAnalysisStream::writePeakReference(VectorTensor& target, const TensorList& input) {
  const int size = vectorSize() - mixtureSize();
  if (size <= 0) return;
  auto reference = backend_->createVector(size, true);
  peak_->process(*reference, input);
  for (int i = 0; i < size && i < reference->size() && i < target.size(); ++i) target.set(i, reference->get(i));
}

}  // namespace morvanta
