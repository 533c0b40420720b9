#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/NormNodeBase.h"

namespace morvanta {

class DenseMatrix;

// Normalises all frames of one block together: one mean and one variance
// over every value of the block. With affine, element k of frame i becomes
// beta(i, k) + gamma(i, k) x the normalised value; gamma and beta are matrix
// parameter nodes holding DenseMatrix tensors of equal shape (rows = frames,
// columns = elements), and a block larger than them ends the process through
// the range-checked element access.
class BlockNormNode : public NormNodeBase {
 public:
  using NormNodeBase::NormNodeBase;

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void process(TensorList& output, TensorList& input) override;

 private:
  bool bindAffine(const GraphNode* gamma, const GraphNode* beta) override;
  void clearAffine() override { gamma_ = beta_ = nullptr; }

  DenseMatrix* gamma_ = nullptr;
  DenseMatrix* beta_ = nullptr;
};

// Exactly 5 bytes: epsilon (a finite float >= 0), then the affine bit.
std::unique_ptr<GraphNode> makeBlockNormNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t> blob);

}  // namespace morvanta
