/*
 * Computes log-softmax over a frame by way of a float buffer. apply() copies the frame in, runs
 * logSoftmaxInPlace() and copies the result out; since all input is read before any output is
 * written, both may be the same vector.
 */
#include "engine/modules/LogSoftmaxNode.h"

#include <cmath>
#include <limits>

namespace morvanta {

void logSoftmaxInPlace(float* values, int count) {
  if (count < 1) return;
  float peak = -std::numeric_limits<float>::infinity();
  for (int i = 0; i < count; ++i) {
    // Tested explicitly because a NaN compares false with the peak and would otherwise go
    // unnoticed in this loop.
    if (std::isnan(values[i])) {
      for (int j = 0; j < count; ++j) values[j] = std::numeric_limits<float>::quiet_NaN();
      return;
    }
    if (values[i] > peak) peak = values[i];
  }
  if (peak == -std::numeric_limits<float>::infinity()) {
    // No value carries any probability: the sum would be 0 and every x - max NaN.
    for (int i = 0; i < count; ++i) values[i] = 0.0f;
    return;
  }
  float sum = 0.0f;
  // Subtracting the peak keeps finite exponents at or below 0, so the exponential cannot overflow.
  // For 1000 and 1000 the sum is 1 + 1 = 2, and both results are -ln 2, about -0.693.
  for (int i = 0; i < count; ++i) sum += std::exp(values[i] - peak);
  if (sum == 0.0f) {
    for (int i = 0; i < count; ++i) values[i] = 0.0f;
    return;
  }
  const float logSum = std::log(sum);
  for (int i = 0; i < count; ++i) values[i] = values[i] - peak - logSum;
}

std::unique_ptr<GraphNode> LogSoftmaxNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<LogSoftmaxNode>(cloneContext(targetStore)), targetStore);
}

void LogSoftmaxNode::apply(VectorTensor& output, const VectorTensor& input) {
  const int n = input.size();
  // Never shrinks, so only the first n entries belong to the current frame.
  if (scratch_.size() < static_cast<std::size_t>(n)) scratch_.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) scratch_[static_cast<std::size_t>(i)] = input.get(i);
  logSoftmaxInPlace(scratch_.data(), n);
  for (int i = 0; i < n; ++i) output.set(i, scratch_[static_cast<std::size_t>(i)]);
}

std::unique_ptr<GraphNode> makeLogSoftmaxNode(ComputeBackend* context, const std::uint32_t*, int,
                                              std::vector<std::uint8_t>) {
  return std::make_unique<LogSoftmaxNode>(context);
}

}  // namespace morvanta
