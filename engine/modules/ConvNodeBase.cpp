/*
 * Checks the five configuration words of a convolution over time, counts the complete windows in a
 * queue, and sorts a node's children into matrix taps and a bias. Binding drops the old state
 * first and sets bound_ after the last check, so the width queries give 0 after a failed bind.
 */
#include "engine/modules/ConvNodeBase.h"

#include <algorithm>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/EmptyNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/WeightMatrix.h"

namespace morvanta {

bool readConvConfig(const ParameterWords& block, ConvConfig& config) {
  if (!block.hasAtLeast(20)) return false;
  ConvConfig c;
  c.kernelLength = block.int32(0);
  c.stride = block.int32(1);
  c.padding = block.int32(2);
  c.dilation = block.int32(3);
  c.channels = block.int32(4);
  if (c.kernelLength < 1 || c.stride < 1 || c.dilation < 1 || c.channels < 1 || c.padding < 0) return false;
  if (c.stride > limits::kMaxConvStride || c.padding > limits::kMaxConvPadding || c.channels > limits::kMaxChannels)
    return false;
  // Neither factor has a cap of its own, so the product is formed in 64 bits, where it cannot
  // overflow before the comparison.
  if (static_cast<long long>(c.kernelLength) * c.dilation > limits::kMaxKernelSpan) return false;
  config = c;
  return true;
}

int convWindowCount(long long frames, int taps, int stride, int dilation) {
  // With 10 frames, 3 taps, stride 2 and dilation 2 this is (10 + 2 - 4 - 1) / 2 = 3: windows
  // start at 0, 2 and 4. Too few frames can make it negative, hence the clamp.
  const long long windows = (frames + stride - static_cast<long long>(dilation) * (taps - 1) - 1) / stride;
  return static_cast<int>(std::max(0LL, windows));
}

ConvNodeBase::ConvNodeBase(ComputeBackend* context, const ConvConfig& config) : LayerNode(context), config_(config) {}

int ConvNodeBase::inputSize() const { return bound_ && !taps_.empty() ? taps_[0]->columns() : 0; }

int ConvNodeBase::outputSize() const { return bound_ && !taps_.empty() ? taps_[0]->rows() : 0; }

bool ConvNodeBase::bindChildren() {
  bound_ = false;
  taps_.clear();
  bias_ = nullptr;
  bool biasSeen = false;
  for (const auto& node : children) {
    if (node == nullptr) return false;
    if (WeightMatrix* tap = matrixParam(node.get())) {
      taps_.push_back(tap);
      continue;
    }
    VectorTensor* bias = nullptr;
    // Testing biasSeen instead of bias_ lets an EmptyNode count as the one bias, so a second bias
    // after it fails too.
    if (biasSeen || !optionalVectorParam(node.get(), bias)) return false;
    biasSeen = true;
    bias_ = bias;
  }
  // As readConvConfig admits no kernelLength below 1, passing this also means that taps_[0]
  // exists.
  if (static_cast<int>(taps_.size()) != config_.kernelLength) return false;
  for (const WeightMatrix* tap : taps_)
    if (tap->rows() != taps_[0]->rows() || tap->columns() != taps_[0]->columns()) return false;
  if (!absentOrSized(bias_, taps_[0]->rows())) return false;
  bound_ = true;
  // Runs after bound_ is set, so an overriding reset() can already ask for the frame widths.
  reset();
  return true;
}

}  // namespace morvanta
