#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/SamplerInterfaces.h"

namespace morvanta {

class LinearNode;

// One categorical index drawn from the scores of a dense projection. Child:
// exactly one LinearNode; its output width is the class count.
class DenseIndexSampler : public GraphNode, public IndexSampler {
 public:
  explicit DenseIndexSampler(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  int classCount() const override;
  void computeScores(VectorTensor& scores, const VectorTensor& input) override;

 private:
  LinearNode* projection_ = nullptr;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeDenseIndexSampler(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t> blob);

}  // namespace morvanta
