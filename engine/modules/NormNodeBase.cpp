/*
 * Supplies what normalisation layers share before their own arithmetic: parsing the parameter
 * block, binding the optional affine pair and shaping the output.
 */
#include "engine/modules/NormNodeBase.h"

#include "engine/modules/ParameterWords.h"

namespace morvanta {

bool readNormConfig(const std::uint32_t* words, int length, NormConfig& config) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(5)) return false;
  const float epsilon = block.float32(0);
  // NaN would pass the comparison with 0, so isfinite has to catch it.
  if (!std::isfinite(epsilon) || epsilon < 0.0f) return false;
  config.epsilon = epsilon;
  config.affine = (block.byte(4) & 1) != 0;
  return true;
}

NormNodeBase::NormNodeBase(ComputeBackend* context, const NormConfig& config) : LayerNode(context), config_(config) {}

bool NormNodeBase::bindChildren() {
  clearAffine();
  if (!config_.affine) return children.empty();
  if (children.size() != 2 || child(0) == nullptr || child(1) == nullptr) return false;
  return bindAffine(child(0), child(1));
}

int NormNodeBase::prepareOutput(TensorList& output, const TensorList& input) {
  // An empty input has no frame 0 to measure, so the width is 0.
  const int width = input.empty() ? 0 : input[0].size();
  pool_.fit(output, input.size(), width, context());
  output.endOfStream = input.endOfStream;
  return width;
}

}  // namespace morvanta
