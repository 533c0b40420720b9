#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/ConvNodeBase.h"
#include "engine/modules/FrameQueue.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

class WeightTensor;

// The streaming strided convolution over time: output frame o is the sum
// over taps t of W_t x frame(o x stride + t x dilation) plus the bias, where
// the frames are the stream with `padding` zero frames at each end. Frames
// wait in a queue until their windows are complete, so any split of the
// stream into blocks gives the same outputs; latency() is the
// (kernelLength - 1) x dilation frames a window reaches ahead.
//
// Tap modes: 0 multiplies each tap matrix in turn; 1 convolves the whole
// block in one call of packed weights, made at bind when the back end offers
// them; 2 is the per-channel form, whose taps are vectors multiplied element
// by element. Packed weights are not kept in the ParameterStore (that would
// shift the ids of later tensors): the node owns them jointly with its clones
// on the same back end, so a clone never packs again and stays valid when the
// source is destroyed. A clone for another back end packs again from its own
// taps when that back end offers packing, and otherwise uses mode 0.
class ConvNode : public ConvNodeBase {
 public:
  enum TapMode { kMatrixTaps = 0, kPackedTaps = 1, kVectorTaps = 2 };

  ConvNode(ComputeBackend* context, const ConvConfig& config, TapMode mode);
  ~ConvNode() override;

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // Empties the queue and queues `padding` zero frames.
  void reset() override;
  // Modes 0 and 1: the matrix-tap rule of ConvNodeBase, then packing. Mode 2:
  // kernelLength vector taps of `channels` elements, optionally followed by a
  // bias of the same size (or an EmptyNode), and nothing else.
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;

  int latency() const override;
  int strideNumerator() const override { return config_.stride; }
  bool processesInPlace() const override;
  int inputSize() const override;
  int outputSize() const override;

  TapMode tapMode() const { return mode_; }
  // The packed weights in use (mode 1), shared with same-back-end clones.
  const WeightTensor* packedWeights() const { return packed_.get(); }

 private:
  bool bindVectorTaps();
  bool bindMatrixTaps();
  void pack();
  // Appends one frame of the padded stream (or skips it; see skip_).
  VectorTensor* enqueue();
  void convolve(TensorList& output, int count);

  TapMode mode_;
  // Released frames are all kept for reuse (no cap): a block of more frames
  // than a capped pool holds would otherwise allocate on every call.
  FrameQueue frames_{0, 0};
  OutputPool pool_;
  std::shared_ptr<const WeightTensor> packed_;
  bool packedFromSource_ = false;  // packed_ came from the clone source
  std::vector<VectorTensor*> vectorTaps_;
  std::unique_ptr<VectorTensor> scratch_;
  std::vector<VectorTensor*> outputPointers_;
  bool ended_ = false;
  // Frames still to drop before the next window: with a stride longer than
  // the window the last release can reach past the frames queued so far.
  long long skip_ = 0;
};

// The matrix-tap form: exactly 20 bytes, the fifth word 1.
std::unique_ptr<GraphNode> makeConvNodeMatrixForm(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t> blob);
// The per-channel form: exactly 20 bytes, the fifth word the channel count.
std::unique_ptr<GraphNode> makeConvNodePerChannelForm(ComputeBackend* context, const std::uint32_t* words, int length,
                                                      std::vector<std::uint8_t> blob);

}  // namespace morvanta
