#pragma once

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// Base of the activation layers: every input frame maps to an output frame
// of the same size through apply(). No children. An in-place member may be
// given one list as input and output; the others (processesInPlace false)
// read an element after writing one and need distinct lists.
class ElementwiseNode : public LayerNode {
 public:
  explicit ElementwiseNode(ComputeBackend* context);

  // Shapes the output like the input (nothing when they are the same list),
  // applies apply() to every frame in order and copies endOfStream.
  void process(TensorList& output, TensorList& input) override;
  bool processesInPlace() const override { return true; }
  int producedWidth(int width) const override { return width; }

  // output = f(input); both hold input.size() elements (they may be the same
  // vector when the member processes in place).
  virtual void apply(VectorTensor& output, const VectorTensor& input) = 0;

 private:
  OutputPool pool_;
};

}  // namespace morvanta
