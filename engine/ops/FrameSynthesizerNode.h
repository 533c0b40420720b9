#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/GraphNode.h"
#include "engine/modules/OutputPool.h"
#include "engine/modules/TensorList.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta {

class FrameDecoderNode;
class PhaseFeatureNode;
class RecurrentLayer;
class SamplerContextNode;

// The per-frame generator of the voice model. From the frame features A, the
// lists B and C, the extra conditioning X and one phase-like value per frame
// (ln f0) it runs the phase feature stage, a conditioned recurrent layer, the
// autoregressive sampler and a frame decoder. Queues keep X (and, with the
// phase block on, C and the phases) aligned with the frames the recurrent
// layer actually releases; with the phase block off nothing reads C or the
// phases, so they are not queued at all.
//
// Parameters (6 or 14 bytes): level width A, extra width B and level mode
// (unsigned 16-bit each, mode 0 or 1, A ≥ 2 in mode 1); with 14 bytes also
// the phase-block switch (signed 32-bit, 0 or 1; default 0) and the frame
// size P5 of the owner's output frames (signed 32-bit, 9 … 4096; default 72).
//
// Children: PhaseFeatureNode (exactly), RecurrentLayer, SamplerContextNode
// (exactly), FrameDecoderNode. The bind also requires that the recurrent
// output and B fit the sampler's context (R + B ≤ K_c) and that the decoder's
// conditioning width is what its joined frames hold (S·D + P4 for the
// stacked decoder, P3 + P4 for the prenet one), so no step writes past a
// tensor.
class FrameSynthesizerNode : public GraphNode {
 public:
  struct Parameters {
    int levelWidth = 0;
    int extraWidth = 0;
    int levelMode = 0;
    int phaseBlock = 0;
    int frameSize = 72;
  };

  FrameSynthesizerNode(ComputeBackend* context, const Parameters& parameters);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;

  // One tensor of (voiced, level) per frame; voiced[i] non-zero marks frame i.
  void measureLevels(TensorList& output, const TensorList& frames, const std::vector<std::uint8_t>& voiced);
  void synthesize(TensorList& output, const TensorList& a, const TensorList& b, const TensorList& c,
                  const TensorList& extra, const std::vector<float>& phases);

  int phaseBlock() const { return parameters_.phaseBlock; }
  int frameSize() const { return parameters_.frameSize; }
  int levelMode() const { return parameters_.levelMode; }
  int levelWidth() const { return parameters_.levelWidth; }
  int extraWidth() const { return parameters_.extraWidth; }
  // The decoder's output width when it can be told, else -1.
  int outputWidth() const;

  std::size_t queuedExtraFrames() const { return extraQueue_.size(); }
  std::size_t queuedLevelFrames() const { return levelQueue_.size(); }
  std::size_t queuedPhases() const { return phaseQueue_.size(); }
  std::int64_t shapeMismatches() const { return tally_.count(); }

 private:
  static void enqueue(FrameQueue& queue, const TensorList& frames, ComputeBackend* backend, ShapeTally& tally);

  Parameters parameters_;
  PhaseFeatureNode* phase_ = nullptr;
  RecurrentLayer* recurrent_ = nullptr;
  SamplerContextNode* sampler_ = nullptr;
  FrameDecoderNode* decoder_ = nullptr;
  FrameQueue levelQueue_;
  FrameQueue extraQueue_;
  std::vector<float> phaseQueue_;
  TensorList phaseOutput_;
  TensorList recurrentOutput_;
  TensorList widened_;
  TensorList aligned_;
  TensorList sampled_;
  TensorList phaseBlockList_;
  std::unique_ptr<VectorTensor> contextValues_;
  OutputPool pool_;
  ShapeTally tally_;
};

std::unique_ptr<GraphNode> makeFrameSynthesizerNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                    std::vector<std::uint8_t> blob);

}  // namespace morvanta
