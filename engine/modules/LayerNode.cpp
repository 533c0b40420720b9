/*
 * Supplies the shared width negotiation and the one-vector call that wraps process().
 */
#include "engine/modules/LayerNode.h"

namespace morvanta {

LayerNode::LayerNode(ComputeBackend* context) : GraphNode(context) {}

void LayerNode::process(TensorList&, TensorList&) {}

int LayerNode::widthAfter(int width) const {
  if (width == kRefusedWidth || width < kAnyWidth) return kRefusedWidth;
  const int needed = acceptedWidth();
  if (needed != kAnyWidth && width != kAnyWidth && width != needed) return kRefusedWidth;
  const int made = producedWidth(width);
  // Any answer below kRefusedWidth is folded into it, so callers have one refusal value to test.
  return made < kRefusedWidth ? kRefusedWidth : made;
}

void LayerNode::processOne(TensorList& output, VectorTensor* input, bool endOfStream) {
  single_.tensors.clear();
  single_.tensors.emplace_back(input);
  single_.endOfStream = endOfStream;
  // The destructor releases the borrowed pointer on every way out, exceptions included; otherwise
  // the list would delete the caller's vector.
  struct Release {
    TensorList& list;
    ~Release() {
      for (auto& t : list.tensors) (void)t.release();
      list.tensors.clear();
    }
  } release{single_};
  process(output, single_);
}

}  // namespace morvanta
