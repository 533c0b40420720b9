/*
 * Samples a vector from a Gaussian mixture whose parameters are computed from the input by three
 * linear projections. bindChildren checks the projections against the element and component counts
 * and allocates the work buffers that sample reuses. sample then runs in three steps: project,
 * pick components through chooseComponent, and draw one normal value per element. Both kinds of
 * draw come from one generator, so their order is part of what a seed reproduces.
 */
#include "engine/modules/MixtureSampler.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/Limits.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

MixtureSampler::MixtureSampler(ComputeBackend* context, std::int32_t reservedWord, int elements, int components,
                               bool perElement)
    : GraphNode(context),
      reservedWord_(reservedWord),
      elements_(elements),
      components_(components),
      perElement_(perElement) {}

// Copies the shape and the public tuning values. The generator state is not among them, so a clone
// that must follow a given sequence needs its own seedSampler call.
std::unique_ptr<GraphNode> MixtureSampler::clone(ParameterStore* targetStore) const {
  auto copy =
      std::make_unique<MixtureSampler>(cloneContext(targetStore), reservedWord_, elements_, components_, perElement_);
  copy->clampBounds = clampBounds;
  copy->spreadFactors = spreadFactors;
  copy->noiseOffset = noiseOffset;
  copy->noiseGain = noiseGain;
  copy->uniformLow = uniformLow;
  copy->uniformHigh = uniformHigh;
  return finishClone(std::move(copy), targetStore);
}

bool MixtureSampler::bindChildren() {
  // The pointers and buffers are dropped before the first check, so a failed bind leaves the
  // sampler unbound and sample stops at its first check.
  scoreProjection_ = meanProjection_ = spreadProjection_ = nullptr;
  scores_.reset();
  means_.reset();
  logSpreads_.reset();
  elementScores_.clear();
  if (children.size() != 3) return false;
  auto* scores = dynamic_cast<LinearNode*>(child(0));
  auto* means = dynamic_cast<LinearNode*>(child(1));
  auto* spreads = dynamic_cast<LinearNode*>(child(2));
  if (scores == nullptr || means == nullptr || spreads == nullptr) return false;
  const int all = elements_ * components_;  // within the factory's cap
  const int scoreWidth = perElement_ ? all : components_;
  // The widths are what keep the flat indexing in sample within bounds: with 4 elements and 3
  // components, means and log-spreads need 12 values, and the scores 12 per element or 3 shared.
  if (scores->outputSize() != scoreWidth || means->outputSize() != all || spreads->outputSize() != all) return false;
  if (means->inputSize() != scores->inputSize() || spreads->inputSize() != scores->inputSize()) return false;
  scoreProjection_ = scores;
  meanProjection_ = means;
  spreadProjection_ = spreads;
  scores_ = context()->createVector(scoreWidth, true);
  means_ = context()->createVector(all, true);
  logSpreads_ = context()->createVector(all, true);
  if (perElement_)
    for (int i = 0; i < elements_; ++i) elementScores_.push_back(context()->createVector(components_, true));
  // Sized once here; sample overwrites every entry before reading it.
  chosen_.assign(static_cast<std::size_t>(elements_), 0);
  return true;
}

int MixtureSampler::inputSize() const { return scoreProjection_ != nullptr ? scoreProjection_->inputSize() : 0; }

// Subtracts the probabilities from u until it turns negative. With 0.2, 0.5, 0.3 and u = 0.6, u
// becomes 0.4 and then -0.1, so component 1 is chosen.
int MixtureSampler::chooseComponent(const VectorTensor& probabilities) {
  float u = random_.uniform() * (uniformHigh - uniformLow) + uniformLow;
  for (int c = 0; c < components_; ++c) {
    u -= probabilities.get(c);
    if (u < 0.0f) return c;
  }
  // Reached when the probabilities sum to no more than u, through rounding or a uniformHigh above
  // 1. The last component is taken, so the index stays valid.
  return components_ - 1;
}

void MixtureSampler::sample(VectorTensor& output, const VectorTensor& input) {
  ENGINE_CHECK(scoreProjection_ != nullptr, "mixture sampler used before a successful bind");
  ENGINE_CHECK(output.size() == elements_, "output width does not fit the mixture sampler");
  const int n = elements_;
  const int k = components_;
  scoreProjection_->applyOne(*scores_, input, false);
  meanProjection_->applyOne(*means_, input, false);
  spreadProjection_->applyOne(*logSpreads_, input, false);
  const auto factorCount = spreadFactors.size();

  if (perElement_) {
    for (int i = 0; i < n; ++i) {
      const auto at = static_cast<std::size_t>(i);
      // The floor of 0.01 limits the multiplier to 100 and avoids a division by zero. A factor of
      // 0.5 doubles the scores, which sharpens the softmax.
      const float a = at < factorCount ? 1.0f / std::max(spreadFactors[at], 0.01f) : 1.0f;
      VectorTensor& own = *elementScores_[at];
      for (int c = 0; c < k; ++c) own.set(c, scores_->get(i * k + c) * a);
      own.softmax(own);
    }
    // The components of all elements are drawn before the first normal value. Merging this loop
    // with the noise loop would change the output for a given seed.
    for (int i = 0; i < n; ++i) chosen_[static_cast<std::size_t>(i)] = chooseComponent(*elementScores_[i]);
  } else {
    float sum = 0.0f;
    for (std::size_t i = 0; i < factorCount && i < static_cast<std::size_t>(n); ++i) sum += spreadFactors[i];
    // The divisor is n even when the list is shorter: with 4 elements and factors 0.5 and 0.7 the
    // mean is 1.2 / 4 = 0.3.
    const float m = std::max(sum / static_cast<float>(n), 0.01f);
    scores_->scaleTo(*scores_, 1.0f / m);
    scores_->softmax(*scores_);
    // chooseComponent is evaluated once, as an argument, so this mode consumes a single uniform
    // value however many elements there are.
    std::fill(chosen_.begin(), chosen_.end(), chooseComponent(*scores_));
  }

  for (int i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const int slot = i * k + chosen_[at];
    float e = random_.normal() * noiseGain + noiseOffset;
    // The raw factor is used here, without the floor applied to the temperature. A factor of 0
    // removes the offset as well as the noise and leaves the component's mean.
    if (at < factorCount) e *= spreadFactors[at];
    output.set(i, std::exp(logSpreads_->get(slot)) * e + means_->get(slot));
  }
}

std::unique_ptr<GraphNode> makeMixtureSampler(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(16)) return nullptr;
  const std::int32_t elements = block.int32(1);
  const std::int32_t components = block.int32(2);
  // N divides the shared temperature and K - 1 is the fallback component.
  if (elements < 1 || components < 1) return nullptr;
  // The product is formed in 64 bits so that it cannot overflow before the comparison;
  // bindChildren later repeats it in int and relies on this cap.
  if (static_cast<long long>(elements) * components > limits::kMaxMixtureValues) return nullptr;
  return std::make_unique<MixtureSampler>(context, block.int32(0), elements, components, block.uint32(3) != 0);
}

}  // namespace morvanta
