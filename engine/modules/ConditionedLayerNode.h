#pragma once

#include "engine/modules/LayerNode.h"

namespace morvanta {

// A layer with a second input stream: processConditioned() runs the layer on
// a main list and a conditioning list, frame by frame, and sets `output` from
// the two without changing or taking over the input tensors. process() on a
// single list stays available for owners that have no conditioning.
class ConditionedLayerNode : public LayerNode {
 public:
  explicit ConditionedLayerNode(ComputeBackend* context) : LayerNode(context) {}

  virtual void processConditioned(TensorList& output, TensorList& main, TensorList& conditioning) = 0;
  // widthAfter() for processConditioned() on main frames `mainWidth` and
  // conditioning frames `conditioningWidth` wide (either may be kAnyWidth).
  virtual int conditionedWidth(int mainWidth, int conditioningWidth) const {
    (void)mainWidth;
    (void)conditioningWidth;
    return kAnyWidth;
  }
};

}  // namespace morvanta
