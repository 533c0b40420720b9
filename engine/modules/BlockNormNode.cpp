/*
 * Normalises a block of frames with a single set of statistics, then optionally scales and shifts
 * each element. process presents the frames as one flat run of values to makeStandardizer, and
 * applies the resulting function to each value. The affine matrices come from bindAffine.
 */
#include "engine/modules/BlockNormNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/tensor/DenseMatrix.h"

namespace morvanta {

std::unique_ptr<GraphNode> BlockNormNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<BlockNormNode>(cloneContext(targetStore), config_), targetStore);
}

bool BlockNormNode::bindAffine(const GraphNode* gamma, const GraphNode* beta) {
  DenseMatrix* g = denseMatrixParam(gamma);
  DenseMatrix* b = denseMatrixParam(beta);
  // Equal shapes let process use one row and column for both matrices. The members are set only
  // after this test.
  if (g == nullptr || b == nullptr || g->rows() != b->rows() || g->columns() != b->columns()) return false;
  gamma_ = g;
  beta_ = b;
  return true;
}

void BlockNormNode::process(TensorList& output, TensorList& input) {
  const int c = prepareOutput(output, input);
  if (c < 1) return;
  const long long width = c;
  // Flat position at maps to frame at / width and element at % width: with width 4, position 6 is
  // element 2 of frame 1. The count is multiplied in 64 bits.
  const Standardizer standardize =
      makeStandardizer(static_cast<long long>(input.size()) * width, config_.epsilon, [&input, width](long long at) {
        return input[static_cast<std::size_t>(at / width)].get(static_cast<int>(at % width));
      });
  for (std::size_t i = 0; i < input.size(); ++i) {
    const VectorTensor& x = input[i];
    VectorTensor& y = output[i];
    // Rows count from the start of the block, so each call begins again at row 0.
    const int row = static_cast<int>(i);
    for (int k = 0; k < c; ++k) {
      const float value = standardize(x.get(k));
      y.set(k, config_.affine ? beta_->get(row, k) + gamma_->get(row, k) * value : value);
    }
  }
}

std::unique_ptr<GraphNode> makeBlockNormNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t>) {
  NormConfig config;
  if (!readNormConfig(words, length, config)) return nullptr;
  return std::make_unique<BlockNormNode>(context, config);
}

}  // namespace morvanta
