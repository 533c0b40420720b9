/*
 * Rescales single feature values between their own [min, max] and a shared target range, and back.
 * bindChildren resolves the three children and caches the range ends; the two conversions then
 * read the bounds through minimum and maximum, which supply 0 and 1 where a vector is absent. A
 * bind has to succeed first, otherwise the conversions run on those fallback bounds.
 */
#include "engine/modules/MinMaxNormalizer.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/BindHelpers.h"

namespace morvanta {

MinMaxNormalizer::MinMaxNormalizer(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> MinMaxNormalizer::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<MinMaxNormalizer>(cloneContext(targetStore)), targetStore);
}

bool MinMaxNormalizer::bindChildren() {
  minValues_ = maxValues_ = range_ = nullptr;
  if (children.size() != 3) return false;
  VectorTensor* minValues = nullptr;
  VectorTensor* maxValues = nullptr;
  if (!optionalVectorParam(child(0), minValues) || !optionalVectorParam(child(1), maxValues)) return false;
  if (minValues != nullptr && maxValues != nullptr && minValues->size() != maxValues->size()) return false;
  VectorTensor* range = vectorParam(child(2));
  if (range == nullptr || range->size() != 2) return false;
  // The two ends are copied, so a later change to the range tensor takes effect at the next bind.
  const float lo = range->get(0);
  const float hi = range->get(1);
  // denormalize divides by hi - lo: it must be a finite, non-zero span.
  if (!std::isfinite(lo) || !std::isfinite(hi) || hi == lo) return false;
  minValues_ = minValues;
  maxValues_ = maxValues;
  range_ = range;
  lo_ = lo;
  hi_ = hi;
  return true;
}

float MinMaxNormalizer::minimum(int index) const { return minValues_ != nullptr ? minValues_->get(index) : 0.0f; }

float MinMaxNormalizer::maximum(int index) const { return maxValues_ != nullptr ? maxValues_->get(index) : 1.0f; }

// 0 means that neither bound vector is given and the normalizer itself fixes no width.
int MinMaxNormalizer::featureCount() const {
  if (minValues_ != nullptr) return minValues_->size();
  return maxValues_ != nullptr ? maxValues_->size() : 0;
}

float MinMaxNormalizer::normalize(int index, float value, bool clamp) const {
  const float lowest = minimum(index);
  // The small term keeps the divisor non-zero when max equals min. With min 2, max 6 and a range
  // of 0 to 1, the value 4 gives about 0.5, while -4 gives a = -1.5, which clamping turns into -1,
  // a result below lo.
  float a = (value - lowest) / (maximum(index) - lowest + 0.00001f);
  if (clamp) a = std::clamp(a, -1.0f, 1.0f);
  return lo_ + (hi_ - lo_) * a;
}

// There is no small term here, so a round trip through normalize is approximate. When max equals
// min, a finite value gives back min.
float MinMaxNormalizer::denormalize(int index, float value) const {
  const float lowest = minimum(index);
  return lowest + (maximum(index) - lowest) * (value - lo_) / (hi_ - lo_);
}

std::unique_ptr<GraphNode> makeMinMaxNormalizer(ComputeBackend* context, const std::uint32_t*, int length,
                                                std::vector<std::uint8_t>) {
  if (length != 0) return nullptr;
  return std::make_unique<MinMaxNormalizer>(context);
}

}  // namespace morvanta
