#include "engine/modules/SamplerInterfaces.h"

#include <cmath>

#include "engine/modules/ElementwiseNode.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

float entryOr(const std::vector<float>& list, std::size_t i, float fallback) {
  return i < list.size() ? list[i] : fallback;
}

// A copy of a transform, or null when there is none or it cannot be cloned.
std::unique_ptr<ElementwiseNode> cloneTransform(const ElementwiseNode* transform) {
  if (transform == nullptr) return nullptr;
  std::unique_ptr<GraphNode> node = transform->clone(nullptr);
  auto* typed = dynamic_cast<ElementwiseNode*>(node.get());
  if (typed == nullptr) return nullptr;
  node.release();
  return std::unique_ptr<ElementwiseNode>(typed);
}

}  // namespace

int drawCategorical(VectorTensor& scores, float factor, float nucleus, ParkMillerRandom& random) {
  const int n = scores.size();
  ENGINE_CHECK(n > 0, "categorical draw from an empty score vector");
  if (!(factor == 1.0f)) scores.scaleTo(scores, factor);
  float u = 0.0f;
  if (nucleus > 0.0f) {
    const float total = scores.softmaxWithCutoff(scores, nucleus);
    u = random.uniform() * total;
  } else {
    scores.softmax(scores);
    u = random.uniform() * 0.99f + 0.005f;
  }
  int lastKept = n - 1;
  bool anyKept = false;
  for (int i = 0; i < n; ++i) {
    const float p = scores.get(i);
    if (p > 0.0f) {
      lastKept = i;
      anyKept = true;
    }
    u -= p;
    if (u < 0.0f) return i;
  }
  return anyKept ? lastKept : n - 1;
}

void applyTransformInPlace(ElementwiseNode& transform, VectorTensor& values, std::unique_ptr<VectorTensor>& scratch) {
  if (transform.processesInPlace()) {
    transform.apply(values, values);
    return;
  }
  if (!scratch) scratch = values.backend()->createVector(values.size(), false);
  values.copyTo(*scratch);
  transform.apply(values, *scratch);
}

CategoricalSampler::~CategoricalSampler() = default;

void CategoricalSampler::sample(VectorTensor& output, const VectorTensor& input) {
  const int groups = output.size();
  const int width = groupSize();
  ENGINE_CHECK(width > 0, "categorical sampler used before a successful bind");
  if (scores_.empty()) {
    for (int i = 0; i < groups; ++i) {
      scores_.push_back(input.backend()->createVector(width, false));
      scoreList_.push_back(scores_.back().get());
    }
  }
  ENGINE_CHECK(static_cast<int>(scores_.size()) == groups, "categorical sampler output width changed");
  computeGroupScores(scoreList_, input);
  for (int i = 0; i < groups; ++i) {
    const auto g = static_cast<std::size_t>(i);
    VectorTensor& scores = *scores_[g];
    if (g < transforms.size() && transforms[g]) applyTransformInPlace(*transforms[g], scores, scratch_);
    output.set(i, static_cast<float>(width - 1));
    const int j = drawCategorical(scores, entryOr(scoreFactors, g, 1.0f), entryOr(nucleusLimits, g, 0.0f), random_);
    output.set(i, static_cast<float>(j));
  }
}

void CategoricalSampler::copyConfiguration(const CategoricalSampler& source) {
  nucleusLimits = source.nucleusLimits;
  scoreFactors = source.scoreFactors;
  transforms.clear();
  for (const auto& t : source.transforms) transforms.push_back(cloneTransform(t.get()));
}

void CategoricalSampler::dropScores() {
  scoreList_.clear();
  scores_.clear();
  scratch_.reset();
}

IndexSampler::~IndexSampler() = default;

int IndexSampler::sampleIndex(const VectorTensor& input, float factor) {
  const int count = classCount();
  ENGINE_CHECK(count > 0, "index sampler used before a successful bind");
  if (!scores_) scores_ = input.backend()->createVector(count, false);
  computeScores(*scores_, input);
  if (transform) applyTransformInPlace(*transform, *scores_, scratch_);
  return drawCategorical(*scores_, factor, nucleusLimit, random_);
}

void IndexSampler::copyConfiguration(const IndexSampler& source) {
  nucleusLimit = source.nucleusLimit;
  transform = cloneTransform(source.transform.get());
}

}  // namespace morvanta
