#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/AutoregressiveDecoder.h"

namespace morvanta {

class GruStackModule;

// A GRU-stack decoder without a sampling head: each step runs the feedback
// network on the previous frame, steps the GRU stack on the input frame
// followed by that feedback, and runs the output network on the last cell's
// state; the output network's frame is the step's output and the next
// feedback. The frame starts at 0.
//
// Children: GruStackModule (first cell taking inputWidth + feedbackWidth
// values), the feedback network and the output network (LayerNodes of
// latency 0 and ratio 1/1; when their width is known, feedbackWidth and
// frameWidth values out).
class GruStackDecoder : public AutoregressiveDecoder {
 public:
  // auxiliaryWord is the input width.
  GruStackDecoder(ComputeBackend* context, std::int32_t inputWidth, int frameWidth, std::int32_t keptWord,
                  int feedbackWidth);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  void step(VectorTensor& output, const VectorTensor& input) override;
  void stepWithState(VectorTensor* state, VectorTensor& output, const VectorTensor& input) override;
  void resetState() override;
  int stateWidth() const override;
  SamplerInterface* sampler() const override { return nullptr; }

  int inputWidth() const { return auxiliaryWord(); }
  int acceptedWidth() const override { return bound_ ? inputWidth() : kAnyWidth; }
  int feedbackWidth() const { return feedbackWidth_; }
  std::int32_t keptWord() const { return keptWord_; }

 private:
  std::int32_t keptWord_;
  int feedbackWidth_;
  GruStackModule* stack_ = nullptr;
  LayerNode* feedback_ = nullptr;
  LayerNode* outputNetwork_ = nullptr;
  TensorList feedbackFrames_, outputFrames_;
  std::unique_ptr<VectorTensor> concat_;
  std::vector<std::unique_ptr<VectorTensor>> states_;
  std::vector<VectorTensor*> stateList_;
};

// Exactly 16 bytes: input width, frameWidth, a kept word, feedbackWidth
// (widths 1 .. the width cap, the input width 0 or more).
std::unique_ptr<GraphNode> makeGruStackDecoder(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);

}  // namespace morvanta
