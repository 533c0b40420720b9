#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/ConvNodeBase.h"
#include "engine/modules/FrameQueue.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// The transposed convolution over time, which raises the frame rate by
// `stride`: input frame i adds W_t x input(i) into output frame
// i x stride + t x dilation for every tap t. A stream of F frames gives
// (F - 1) x stride + span output frames, span = (kernelLength - 1) x dilation
// + 1, plus the bias on each.
//
// Output frames are emitted as soon as no later input can reach them, so the
// latency is 0. When the window is shorter than the stride, the
// stride - span frames after each input's window hold only the bias; they are
// emitted with the next input (or dropped at the end of the stream), so the
// frames do not depend on how the stream is split into blocks, even when the
// end of the stream arrives on an empty block. Taps: the matrix-tap rule of
// ConvNodeBase.
class TransposedConvNode : public ConvNodeBase {
 public:
  TransposedConvNode(ComputeBackend* context, const ConvConfig& config);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  void process(TensorList& output, TensorList& input) override;
  int strideDenominator() const override { return config_.stride; }

 private:
  // Writes frame + bias into output entry `index`.
  void emit(TensorList& output, std::size_t index, const VectorTensor& frame);
  void emitBiasOnly(TensorList& output, std::size_t index);

  FrameQueue pending_;
  OutputPool pool_;
  long long heldGapFrames_ = 0;
  bool ended_ = false;
};

// At least 20 bytes; padding must be 0 and the fifth word 1.
std::unique_ptr<GraphNode> makeTransposedConvNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t> blob);

}  // namespace morvanta
