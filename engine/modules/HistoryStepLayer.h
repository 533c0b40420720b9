#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/RecurrentStepLayer.h"

namespace morvanta {

class EmbeddingNode;

// Embeds the current frame and the frame one history length earlier, value
// by value: layer i of the first list looks up entry i of the current frame,
// layer i of the second list entry i of the delayed frame (the EmbeddingNode
// lookup: rounded, clamped into the table, NaN giving entry 0). With the
// accumulate flag every looked-up vector is summed into one state of
// stateWidth values; without it, position i x stateWidth onward holds the
// sum of the two vectors of value i. The history starts filled with frames
// whose every value is initialValue / 2 (integer division).
//
// Children: two node lists of EmbeddingNodes of equal length (at most the
// frame width), every entry stateWidth values long.
class HistoryStepLayer : public RecurrentStepLayer {
 public:
  struct Config {
    int historyLength = 0;
    int frameWidth = 1;
    int stateWidth = 1;
    std::int32_t initialValue = 0;
    bool accumulate = false;
  };

  HistoryStepLayer(ComputeBackend* context, const Config& config);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void step(VectorTensor& output, const VectorTensor& input) override;
  int frameWidth() const override { return config_.frameWidth; }
  int outputWidth() const override;

  const Config& config() const { return config_; }

 private:
  Config config_;
  std::vector<EmbeddingNode*> current_;
  std::vector<EmbeddingNode*> delayed_;
  FrameQueue history_;
  std::unique_ptr<VectorTensor> state_, lookup_;
  bool bound_ = false;
};

// Exactly 20 bytes: history length, frame width, state width, initial value,
// accumulate flag (non-zero = set). A negative history, widths below 1 and
// sizes above the caps give null.
std::unique_ptr<GraphNode> makeHistoryStepLayer(ComputeBackend* context, const std::uint32_t* words, int length,
                                                std::vector<std::uint8_t> blob);

}  // namespace morvanta
