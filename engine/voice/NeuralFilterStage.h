#pragma once

#include <cstdint>
#include <memory>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/TensorList.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/CursorQueue.h"
#include "engine/voice/FrameInterpolator.h"
#include "engine/voice/TensorPool.h"

namespace morvanta {

class ConditionedLayerNode;
class LayerNode;

// Turns a stream of sample blocks (frameSize samples each) and one
// conditioning frame per block into output sample blocks by running four
// layers of the model at the sample and sub-frame level:
//
//   samples -> inputLayer (one-element tensors in, featureCount-wide
//   sub-frames out; its first featureCount / 2 - 1 frames are warm-up and
//   dropped) -> each sub-frame gets featureCount standard normal values
//   appended (noise frames) -> conditionLayer on (noise frames, conditioning
//   upsampled by frameSize / featureCount) -> mixLayer -> optional gate
//   (noise x sigmoid(mixed)) -> outputLayer (one sample per tensor) ->
//   blocks of frameSize samples.
//
// The noise comes from the minimal standard generator (multiplier 48271)
// restarted from 1 at every reset, so a stream is reproducible however it
// is cut into calls. The batch with the end-of-stream mark drops the last
// input-layer frame and emits the partly filled last block, zero-completed.
//
// What the layers can get wrong (frame widths, counts that do not pair up)
// is mended with zeros or by pairing the common count and counted in
// defects(); only the caller's contract (matching batches, no call after the
// end) is asserted. Frames, noise frames and blocks come from the pools.
class NeuralFilterStage {
 public:
  // featureCount must be positive and even and divide frameSize (the host's
  // bind checks it).
  NeuralFilterStage(std::shared_ptr<BufferPool> framePool, std::shared_ptr<TensorPool> tensorPool,
                    LayerNode* outputLayer, LayerNode* inputLayer, ConditionedLayerNode* conditionLayer,
                    LayerNode* mixLayer, int frameSize, int featureCount, bool gateNoise);
  NeuralFilterStage(const NeuralFilterStage&) = delete;
  NeuralFilterStage& operator=(const NeuralFilterStage&) = delete;
  ~NeuralFilterStage();

  void reset();
  // Consumes one batch (as many conditioning frames as excitation blocks,
  // one end-of-stream mark) and sets `output` to the blocks it completes.
  void process(BufferList& output, TensorList& conditioning, BufferList& excitation);

  bool finished() const { return finished_; }
  // Input-layer frames dropped as warm-up since the reset.
  int warmupSkipped() const { return warmupSkipped_; }
  // Noise frames waiting for a reader.
  std::size_t queuedNoiseFrames() const { return noiseFrames_.size(); }
  // Mended layer faults since construction.
  std::int64_t defects() const { return defects_; }

  // The next standard normal value of the stage's generator (for tests).
  float nextNormal();

 private:
  std::uint32_t nextRandom();
  void emitSample(BufferList& output, float value);

  std::shared_ptr<BufferPool> framePool_;
  std::shared_ptr<TensorPool> tensorPool_;
  ComputeBackend* backend_;
  LayerNode* outputLayer_;
  LayerNode* inputLayer_;
  LayerNode* mixLayer_;
  ConditionedLayerNode* conditionLayer_;
  FrameInterpolator conditionUpsampler_;
  TensorList sampleTensors_;
  TensorList inputFrames_;
  TensorList noiseView_;
  TensorList conditionBatch_;
  TensorList conditionedFrames_;
  TensorList mixedFrames_;
  TensorList sampleFrames_;
  TensorList upsampledFrames_;
  CursorQueue<PooledTensor> noiseFrames_;
  FrameQueue conditionQueue_;
  PooledBuffer currentBuffer_;
  int bufferFill_ = 0;
  std::uint32_t rngState_ = 1;
  bool hasSpare_ = false;
  float spare_ = 0.0f;
  int warmupSkipped_ = 0;
  int frameSize_;
  int featureCount_;
  int conditionCursor_ = 0;
  int gateCursor_ = 1;
  bool gateNoise_;
  bool finished_ = false;
  std::int64_t defects_ = 0;
};

}  // namespace morvanta
