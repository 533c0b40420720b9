#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/TensorList.h"

namespace morvanta {

class ConvNode;
class LinearNode;

// One layer of the gated residual decoder: an exact ConvNode over the
// residual stream and a LinearNode of the conditioning frame, both giving
// 2 x w values, with the two work vectors of w values (w = the third word)
// that the gate splits them into. The four words are kept in order.
class StepEmbeddingModule : public GraphNode {
 public:
  StepEmbeddingModule(ComputeBackend* context, const std::int32_t (&words)[4]);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  ConvNode* convolution() const { return conv_; }
  LinearNode* projection() const { return linear_; }
  // The convolution's output list, owned here so that it persists between steps.
  TensorList& convolutionOutput() { return convOutput_; }
  VectorTensor& firstHalf() const { return *first_; }
  VectorTensor& secondHalf() const { return *second_; }
  const std::vector<VectorTensor*>& halves() const { return halves_; }
  std::int32_t word(int i) const { return words_[i]; }
  int workWidth() const { return words_[2]; }

 private:
  std::int32_t words_[4];
  ConvNode* conv_ = nullptr;
  LinearNode* linear_ = nullptr;
  TensorList convOutput_;
  std::unique_ptr<VectorTensor> first_, second_;
  std::vector<VectorTensor*> halves_;
};

// Exactly 16 bytes; the third word (the work width) must be 1 .. the width cap.
std::unique_ptr<GraphNode> makeStepEmbeddingModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t> blob);

}  // namespace morvanta
