#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/OutputPool.h"
#include "engine/modules/RecurrentLayer.h"

namespace morvanta {

class WeightMatrix;

// The smallest recurrent layer: a linear conditioned step with a leak per
// element,
//   target_t = M x_t + C c_t + b
//   s_t      = leak ⊙ s_{t-1} + (1 − leak) ⊙ target_t,   output_t = s_t,
// starting from a stored initial state. A leak of 0 makes it a plain linear
// layer over [x ; c]; a leak near 1 a slow running mean of the target. It
// releases one frame per input frame (no latency).
//
// Children: the main matrix M (R × P), the conditioning matrix C (R × W),
// the bias b (R values, or an EmptyNode), the leak (R values in [0, 1]) and
// the initial state (R values). Frames of another width than P or W are cut
// or zero-extended and counted in shapeMismatches().
class LeakyRecurrentNode : public RecurrentLayer {
 public:
  explicit LeakyRecurrentNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;
  void reset() override;
  void processConditioned(TensorList& output, TensorList& input, const TensorList& conditioning) override;

  int mainWidth() const override;
  int conditioningWidth() const override;
  int outputWidth() const override;
  long long shapeMismatches() const { return mismatches_; }

 private:
  const VectorTensor& fitted(const VectorTensor& frame, std::unique_ptr<VectorTensor>& scratch, int width);

  WeightMatrix* main_ = nullptr;
  WeightMatrix* conditioning_ = nullptr;
  VectorTensor* bias_ = nullptr;
  VectorTensor* leak_ = nullptr;
  VectorTensor* initial_ = nullptr;
  std::unique_ptr<VectorTensor> state_;
  std::unique_ptr<VectorTensor> target_;
  std::unique_ptr<VectorTensor> mainScratch_;
  std::unique_ptr<VectorTensor> conditioningScratch_;
  std::unique_ptr<VectorTensor> zeroConditioning_;
  OutputPool pool_;
  long long mismatches_ = 0;
};

// Exactly 0 bytes.
std::unique_ptr<GraphNode> makeLeakyRecurrentNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t> blob);

}  // namespace morvanta
