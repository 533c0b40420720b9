/*
 * Scales features by a mean and a deviation vector held in child nodes. bindChildren looks the
 * children up and keeps plain pointers that the node never frees, and normalize and denormalize
 * read through them on each call. A bind must therefore succeed before either is used, and the
 * children must outlive the use.
 */
#include "engine/modules/StandardNormalizer.h"

#include "engine/modules/BindHelpers.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

StandardNormalizer::StandardNormalizer(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> StandardNormalizer::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<StandardNormalizer>(cloneContext(targetStore)), targetStore);
}

bool StandardNormalizer::bindChildren() {
  // Cleared first, so after a refused bind featureCount() is 0 and both conversions stop at their
  // check.
  mean_ = deviation_ = inverseDeviation_ = nullptr;
  if (children.size() != 2 && children.size() != 3) return false;
  VectorTensor* mean = vectorParam(child(0));
  VectorTensor* deviation = vectorParam(child(1));
  if (mean == nullptr || deviation == nullptr || mean->size() != deviation->size()) return false;
  VectorTensor* inverse = nullptr;
  if (children.size() == 3) {
    inverse = vectorParam(child(2));
    if (inverse == nullptr || inverse->size() != mean->size()) return false;
  }
  // Stored only once the sizes agree, so mean_ and deviation_ are either both set or both null.
  mean_ = mean;
  deviation_ = deviation;
  inverseDeviation_ = inverse;
  return true;
}

int StandardNormalizer::featureCount() const { return mean_ != nullptr ? mean_->size() : 0; }

float StandardNormalizer::normalize(int index, float value, bool) const {
  ENGINE_CHECK(mean_ != nullptr, "normalizer used before a successful bind");
  const float d = value - mean_->get(index);
  // With mean 2, deviation 4 and value 10, d is 8 and the result 2; denormalize returns 2 + 4 x 2
  // = 10.
  return inverseDeviation_ != nullptr ? d * inverseDeviation_->get(index) : d / deviation_->get(index);
}

float StandardNormalizer::denormalize(int index, float value) const {
  ENGINE_CHECK(mean_ != nullptr, "normalizer used before a successful bind");
  return mean_->get(index) + deviation_->get(index) * value;
}

std::unique_ptr<GraphNode> makeStandardNormalizer(ComputeBackend* context, const std::uint32_t*, int,
                                                  std::vector<std::uint8_t>) {
  return std::make_unique<StandardNormalizer>(context);
}

}  // namespace morvanta
