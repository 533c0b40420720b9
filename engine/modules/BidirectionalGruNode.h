#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

class GruNode;

// Runs one GRU forward and one backward over a whole stream. Frames are kept
// until the end of the stream; then output i holds the forward state after
// frame i followed by the backward state computed on frame i (the backward
// GRU starts at the last frame), so both halves describe the same instant.
// Until the end the output is empty. Children: two GruNodes of equal input
// size (forward, backward).
class BidirectionalGruNode : public LayerNode {
 public:
  int acceptedWidth() const override;
  int producedWidth(int) const override;
  explicit BidirectionalGruNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;

 private:
  GruNode* forward_ = nullptr;
  GruNode* backward_ = nullptr;
  FrameQueue frames_;
  std::unique_ptr<VectorTensor> forwardHidden_, backwardHidden_;
  OutputPool pool_;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeBidirectionalGruNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                    std::vector<std::uint8_t> blob);

}  // namespace morvanta
