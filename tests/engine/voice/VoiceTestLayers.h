#pragma once

// Small layers that drive the stream and filter nodes in tests: a layer
// that emits fixed values per frame, one that passes frames through with a
// latency, and ones that break the one-output-per-frame rule. None of them
// allocates once its block shapes have settled.

#include <algorithm>
#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/voice/FrameRing.h"

namespace morvanta::test {

// One copy of `values` per input frame.
class ConstantLayer : public LayerNode {
 public:
  ConstantLayer(ComputeBackend* context, std::vector<float> values) : LayerNode(context), values_(std::move(values)) {}
  std::unique_ptr<GraphNode> clone(ParameterStore* store) const override {
    return finishClone(std::make_unique<ConstantLayer>(cloneContext(store), values_), store);
  }
  void process(TensorList& output, TensorList& input) override {
    const int size = static_cast<int>(values_.size());
    resizeTensorList(output, context(), static_cast<int>(input.size()), size);
    for (auto& t : output.tensors) writeValues(*t, values_.data(), size);
    output.endOfStream = input.endOfStream;
  }
  std::vector<float> values_;
};

// Passes frames through `latency` frames late; flushes at the end of the
// stream.
class DelayLayer : public LayerNode {
 public:
  DelayLayer(ComputeBackend* context, int latency) : LayerNode(context), latency_(latency) {}
  std::unique_ptr<GraphNode> clone(ParameterStore* store) const override {
    return finishClone(std::make_unique<DelayLayer>(cloneContext(store), latency_), store);
  }
  void reset() override { queue_.clear(); }
  int latency() const override { return latency_; }
  void process(TensorList& output, TensorList& input) override {
    if (!input.empty() && queue_.width() != input[0].size()) queue_.setWidth(input[0].size());
    for (auto& t : input.tensors) std::copy_n(t->readData(), t->size(), queue_.push_back());
    const long long ready =
        input.endOfStream ? static_cast<long long>(queue_.size()) : static_cast<long long>(queue_.size()) - latency_;
    const int count = static_cast<int>(std::max(ready, 0LL));
    resizeTensorList(output, context(), count, queue_.width());
    for (int i = 0; i < count; ++i) {
      writeValues(output[static_cast<std::size_t>(i)], queue_[0], queue_.width());
      queue_.pop_front();
    }
    output.endOfStream = input.endOfStream;
  }

 private:
  int latency_;
  FrameRing queue_;
};

// Emits `perFrame` copies of each input frame while reporting a stride of
// 1/1 (0 drops every frame, 2 doubles them).
class MiscountingLayer : public LayerNode {
 public:
  MiscountingLayer(ComputeBackend* context, int perFrame) : LayerNode(context), perFrame_(perFrame) {}
  void process(TensorList& output, TensorList& input) override {
    const int width = input.empty() ? 0 : input[0].size();
    resizeTensorList(output, context(), static_cast<int>(input.size()) * perFrame_, width);
    for (std::size_t i = 0; i < output.size(); ++i) {
      writeValues(output[i], input[i / static_cast<std::size_t>(perFrame_)].readData(), width);
    }
    output.endOfStream = input.endOfStream;
  }

 private:
  int perFrame_;
};

}  // namespace morvanta::test
