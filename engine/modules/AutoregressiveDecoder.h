#pragma once

// Autoregressive decoders
// -----------------------
// A decoder generates one frame per input (conditioning) frame and feeds
// each generated frame back into the next step, through previousFrame().
// Three of the four end every step with a draw from their sampling head
// (found among their children as a SamplerInterface); GruStackDecoder feeds
// back the output of its own output network.
//
// A step is complete in itself: process() gives exactly one frame per input
// frame and end of stream changes nothing. Inner layers must therefore give
// one frame per frame; the binds check what can be checked (convolutions of
// stride 1 padded by their reach, networks of latency 0 and ratio 1/1, and
// the widths of every projection and head), and a step whose inner layer
// still gives no frame uses zeros in its place.
//
// Reset restores previousFrame to initialValue / 2 (integer division) in
// every element, clears the decoder's recurrent state and resets the
// children; it does not reseed the sampling head.

#include <cstdint>
#include <memory>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

class SamplerInterface;

class AutoregressiveDecoder : public LayerNode {
 public:
  AutoregressiveDecoder(ComputeBackend* context, int frameWidth, std::int32_t auxiliaryWord, std::int32_t initialValue);

  void reset() override;
  // One step per input frame, in order; copies endOfStream.
  void process(TensorList& output, TensorList& input) override;

  // One generated frame (frameWidth() values) from one input frame.
  virtual void step(VectorTensor& output, const VectorTensor& input) = 0;
  // step() that also exports the decoder's state; default: zeroes `state`,
  // then step().
  virtual void stepWithState(VectorTensor* state, VectorTensor& output, const VectorTensor& input);
  // Makes or clears the decoder's own work vectors.
  virtual void resetState() = 0;
  // The width of the state stepWithState exports; default 0.
  virtual int stateWidth() const { return 0; }
  // The bound sampling head, or null.
  virtual SamplerInterface* sampler() const = 0;

  int frameWidth() const { return frameWidth_; }
  int producedWidth(int) const override { return frameWidth_; }
  std::int32_t auxiliaryWord() const { return auxiliaryWord_; }
  std::int32_t initialValue() const { return initialValue_; }
  const VectorTensor* previousFrame() const { return previousFrame_.get(); }

 protected:
  VectorTensor& previous() { return *previousFrame_; }
  // Set by the subclasses' binds; reset and process need it.
  bool bound_ = false;

 private:
  int frameWidth_;
  std::int32_t auxiliaryWord_;
  std::int32_t initialValue_;
  std::unique_ptr<VectorTensor> previousFrame_;
  OutputPool pool_;
};

// The frame of a one-frame call of `layer` on `input` (end of stream clear),
// or null when it released none.
VectorTensor* stepOneFrame(LayerNode& layer, TensorList& output, VectorTensor& input);

// True when `layer` gives one frame per input frame from the first frame on:
// latency 0 and ratio 1/1 (a plain layer or network).
bool emitsFramePerFrame(const LayerNode& layer);

}  // namespace morvanta
