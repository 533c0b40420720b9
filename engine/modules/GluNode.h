#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// Gated linear unit: a frame of n values gives n / 2 (rounded down) values
// a[j] * sigmoid(b[j]), a the first half and b the second. No children.
class GluNode : public LayerNode {
 public:
  // Half of an even width.
  int producedWidth(int width) const override;
  explicit GluNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void process(TensorList& output, TensorList& input) override;

 private:
  OutputPool pool_;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeGluNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                       std::vector<std::uint8_t> blob);

}  // namespace morvanta
