#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/GraphNode.h"
#include "engine/modules/OutputPool.h"
#include "engine/modules/TensorList.h"
#include "engine/ops/OperatorSupport.h"
#include "engine/ops/PitchTracker.h"

namespace morvanta {

class BinGridNode;
class LayerNode;
class StftNode;

// A streaming pitch tracker: B short-time spectral analyses of the input,
// the first N magnitudes of each log-compressed (0.1 ln(max(x + 0.001,
// 1e-10)) in double precision) and concatenated, a feature layer, one of V
// variant layers, then per frame a score per pitch bin, its arg-max bin's
// positional encoding (size E) appended to the hidden frame, a value layer
// giving the pitch as ln f, and a voicing layer. One PitchFrame per frame.
//
// Queues absorb what layers with latency hold back: analysis frames wait
// per branch until every branch has them; hidden frames wait for their
// scores; voicing and values wait for each other. Frames therefore leave in
// input order, and any split of the input into blocks gives the same
// records.
//
// Children: a BinGridNode, B StftNodes (magnitudes, one hop for all, at
// least N bins each), the feature layer, V variant layers, the score, the
// voicing and the value layer. bindChildren selects the last variant.
class PositionalEncodingNode : public GraphNode, public PitchTracker {
 public:
  struct Shape {
    int branches = 0;
    int bins = 0;
    int encodingSize = 0;
    std::vector<std::uint16_t> variantValues;
  };

  PositionalEncodingNode(ComputeBackend* context, Shape shape);
  ~PositionalEncodingNode() override;

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void process(std::vector<PitchFrame>& records, const float* samples, int count, bool endOfStream) override;

  int variantCount() const { return static_cast<int>(shape_.variantValues.size()); }
  int variantValue(int index) const;
  int selectedVariant() const { return selected_; }
  // Selects the variant `index` (any negative value: the last one).
  void selectVariant(int index);
  const Shape& shape() const { return shape_; }
  BinGridNode* binGrid() const { return grid_; }
  bool fresh() const { return fresh_; }
  // Frames waiting in each branch queue, and in the hidden, voicing and value queues.
  std::size_t branchQueueLength(int branch) const { return branchQueues_[static_cast<std::size_t>(branch)].size(); }
  std::size_t hiddenQueueLength() const { return hidden_.size(); }
  std::size_t voicingQueueLength() const { return voicingQueue_.size(); }
  std::size_t valueQueueLength() const { return valueQueue_.size(); }
  std::int64_t shapeMismatches() const { return tally_.count(); }

 private:
  void decodeScores(bool flag);

  Shape shape_;
  PositionalEncoding encoding_;
  int selected_ = -1;
  BinGridNode* grid_ = nullptr;
  std::vector<StftNode*> analyses_;
  LayerNode* feature_ = nullptr;
  std::vector<LayerNode*> variants_;
  LayerNode* score_ = nullptr;
  LayerNode* voicing_ = nullptr;
  LayerNode* value_ = nullptr;

  std::vector<FrameQueue> branchQueues_;
  FrameQueue hidden_;
  std::vector<std::uint8_t> voicingQueue_;
  std::vector<float> valueQueue_;
  TensorList analysis_, features_, featureOut_, variantOut_, scores_, voicingOut_, valueInput_, valueOutput_;
  OutputPool pool_;
  std::vector<float> code_;
  bool fresh_ = true;
  bool lastFlag_ = false;
  ShapeTally tally_;
};

}  // namespace morvanta
