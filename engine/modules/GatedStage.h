#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

class ConvNode;
class ScaleShiftNode;

// A gated activation over a convolution: the main ConvNode gives frames of
// 2 x outputWidth values (optionally passed through the ScaleShiftNode
// transform); with conditioning, the conditioning ConvNode's frame of the
// same width is added; then output = tanh(first half) x sigmoid(second half).
//
// Frames are released as the main layer releases them: with conditioning,
// no more than the conditioning frames queued so far, the rest waiting for
// theirs. Reset clears both queues, resets the children and, with a priming
// count, runs the main layer over that many zero frames and drops the result.
//
// Children: exact ConvNode (main: inputWidth in, 2 x outputWidth out); an
// exact ConvNode for the conditioning when conditioningWidth is 1 or more
// (conditioningWidth in, 2 x outputWidth out, latency 0 or less); a
// ScaleShiftNode of 2 x outputWidth when the transform flag is set.
class GatedStage : public LayerNode {
 public:
  struct Config {
    int inputWidth = 1;
    int outputWidth = 1;
    int conditioningWidth = 0;
    bool transform = false;
    int primingFrames = 0;
  };

  GatedStage(ComputeBackend* context, const Config& config);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  // Without conditioning frames.
  void process(TensorList& output, TensorList& input) override;
  // With the conditioning stream (ignored when the stage has no conditioning layer).
  void processConditioned(TensorList& output, TensorList& input, TensorList& conditioning);
  int latency() const override;
  int acceptedWidth() const override;
  int producedWidth(int) const override;

  const Config& config() const { return config_; }
  bool conditioned() const { return conditioning_ != nullptr; }

 private:
  void run(TensorList& output, TensorList& input, TensorList* conditioning);

  Config config_;
  ConvNode* main_ = nullptr;
  ConvNode* conditioning_ = nullptr;
  ScaleShiftNode* transform_ = nullptr;
  TensorList mainFrames_, conditioningFrames_;
  FrameQueue pending_, conditioningQueue_;
  std::unique_ptr<VectorTensor> first_, second_;
  std::vector<VectorTensor*> halves_;
  OutputPool pool_;
  TensorList primer_, primed_;
};

// 12 bytes: input, output and conditioning width. 16: plus the transform flag.
// 20: plus the priming frame count. Widths below 1 (the conditioning width
// may be 0), widths or priming counts above the caps and a negative priming
// count give null.
std::unique_ptr<GraphNode> makeGatedStage12(ComputeBackend* context, const std::uint32_t* words, int length,
                                            std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeGatedStage16(ComputeBackend* context, const std::uint32_t* words, int length,
                                            std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeGatedStage20(ComputeBackend* context, const std::uint32_t* words, int length,
                                            std::vector<std::uint8_t> blob);

}  // namespace morvanta
