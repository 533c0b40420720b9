#pragma once

#include "engine/modules/GraphNode.h"
#include "engine/modules/TensorList.h"

namespace morvanta {

// A node that transforms a stream of frames block by block.
//
// Timing: latency() is the delay in frames of this layer's input; the ratio
// strideNumerator() / strideDenominator() is the number of input frames per
// output frame (a layer that halves the frame rate reports 2/1, one that
// doubles it 1/2). Containers combine these exactly.
//
// Widths: a bound layer says, as far as it can, which frame width process()
// takes and which it makes, so that an owner can refuse a layout that cannot
// work (a model file whose layers do not fit together) before any frame
// flows. A layer whose process() stops the process on some frame width must
// answer kRefusedWidth for that width.
//
// process() must not allocate once the block shapes have settled: outputs are
// sized with resizeTensorList, which keeps vectors of the right size.
class LayerNode : public GraphNode {
 public:
  explicit LayerNode(ComputeBackend* context);

  // Consumes one block of input frames and fills `output`; copies
  // endOfStream. Default: does nothing.
  virtual void process(TensorList& output, TensorList& input);
  // process() on a one-vector block; the caller keeps ownership of `input`.
  virtual void processOne(TensorList& output, VectorTensor* input, bool endOfStream);

  virtual int latency() const { return 0; }
  virtual int strideNumerator() const { return 1; }
  virtual int strideDenominator() const { return 1; }
  // True when process() may be given one list as both input and output.
  virtual bool processesInPlace() const { return false; }

  // A width the layer cannot tell (or any width, as an input).
  static constexpr int kAnyWidth = -1;
  // The answer for frames the layer cannot take.
  static constexpr int kRefusedWidth = -2;
  // The one frame width process() takes, or kAnyWidth.
  virtual int acceptedWidth() const { return kAnyWidth; }
  // The width of the frames process() makes from frames `width` wide (which
  // may be kAnyWidth), kAnyWidth when it cannot tell, kRefusedWidth when it
  // cannot take such frames. Called through widthAfter(), which has already
  // compared `width` with acceptedWidth().
  virtual int producedWidth(int width) const {
    (void)width;
    return kAnyWidth;
  }
  // What an owner asks before feeding frames `width` wide (kAnyWidth when it
  // cannot tell, kRefusedWidth passes through): the output width, kAnyWidth,
  // or kRefusedWidth when the frames do not fit.
  int widthAfter(int width) const;

 private:
  // The one-vector block of processOne, kept so that repeated calls do not
  // allocate. It never owns its entry beyond the call.
  TensorList single_;
};

}  // namespace morvanta
