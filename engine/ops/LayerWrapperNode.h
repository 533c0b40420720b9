#pragma once

#include <cstdint>
#include <memory>

#include "engine/modules/LayerNode.h"

namespace morvanta {

// The process interface under which a layer is handed out to the voice
// model's users.
class LayerProcess {
 public:
  virtual ~LayerProcess() = default;
  virtual void reset() = 0;
  virtual void process(TensorList& output, TensorList& input) = 0;
};

// Forwards processing to its one child layer and answers LayerProcess as
// well. It reports the LayerNode defaults (latency 0, stride 1/1), not its
// child's timing. Two 16-bit parameters are read by the owner.
class LayerWrapperNode : public LayerNode, public LayerProcess {
 public:
  LayerWrapperNode(ComputeBackend* context, int first, int second)
      : LayerNode(context), first_(first), second_(second) {}
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override { resetChildren(); }
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override { layer_->process(output, input); }

  int firstParameter() const { return first_; }
  int secondParameter() const { return second_; }
  LayerNode* layer() const { return layer_; }
  int producedWidth(int width) const override { return layer_ != nullptr ? layer_->widthAfter(width) : kAnyWidth; }

 private:
  int first_, second_;
  LayerNode* layer_ = nullptr;
};

}  // namespace morvanta
