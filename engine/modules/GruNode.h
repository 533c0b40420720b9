#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

class WeightMatrix;

// A GRU cell run over the frames of a stream, emitting the new state for
// every input frame:
//   r = sigmoid(W_ir x + b_ir + W_hr h + b_hr)
//   z = sigmoid(W_iz x + b_iz + W_hz h + b_hz)
//   n = tanh(W_in x + b_in + r * (W_hn h + b_hn))
//   h = z * h + (1 - z) * n
// Children, twelve alternating matrix and vector parameter nodes: input to
// reset (W_ir, b_ir), input to update, input to candidate, hidden to reset,
// hidden to update, hidden to candidate.
class GruNode : public LayerNode {
 public:
  explicit GruNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // A zero state, new scratch vectors and the two gate bias sums.
  void reset() override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;

  // One cell step on an external state: hidden <- cell(hidden, input).
  void step(VectorTensor& hidden, const VectorTensor& input);
  int inputSize() const;
  int hiddenSize() const;
  int acceptedWidth() const override { return bound_ ? inputSize() : kAnyWidth; }
  int producedWidth(int) const override { return bound_ ? hiddenSize() : kAnyWidth; }
  // The state after the last frame processed.
  const VectorTensor* state() const { return hidden_.get(); }

 private:
  enum Gate { kReset = 0, kUpdate = 1, kCandidate = 2 };

  std::unique_ptr<VectorTensor> hidden_;
  std::unique_ptr<VectorTensor> resetGate_, updateGate_, candidate_;
  std::unique_ptr<VectorTensor> resetBiasSum_, updateBiasSum_;
  std::array<WeightMatrix*, 3> inputWeights_{};
  std::array<VectorTensor*, 3> inputBias_{};
  std::array<WeightMatrix*, 3> hiddenWeights_{};
  std::array<VectorTensor*, 3> hiddenBias_{};
  bool bound_ = false;
  OutputPool pool_;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeGruNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                       std::vector<std::uint8_t> blob);

}  // namespace morvanta
