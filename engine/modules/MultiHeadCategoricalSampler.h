#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/SamplerInterfaces.h"

namespace morvanta {

class LinearNode;

// One categorical draw per group: the input is cut into consecutive parts,
// one per projection (each of that projection's input width), and group i
// draws from projection i of part i. Child: exactly one GroupNode of
// LinearNodes, one per group, all of one output width (the group size).
class MultiHeadCategoricalSampler : public GraphNode, public CategoricalSampler {
 public:
  explicit MultiHeadCategoricalSampler(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  // output must hold one value per projection.
  void sample(VectorTensor& output, const VectorTensor& input) override;
  void computeGroupScores(const std::vector<VectorTensor*>& scores, const VectorTensor& input) override;
  int groupSize() const override;
  int outputSize() const override { return static_cast<int>(projections_.size()); }
  int inputSize() const override { return inputWidth_; }

 private:
  std::vector<LinearNode*> projections_;
  std::vector<std::unique_ptr<VectorTensor>> parts_;
  std::vector<VectorTensor*> partList_;
  int inputWidth_ = 0;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeMultiHeadCategoricalSampler(ComputeBackend* context, const std::uint32_t* words,
                                                           int length, std::vector<std::uint8_t> blob);

}  // namespace morvanta
