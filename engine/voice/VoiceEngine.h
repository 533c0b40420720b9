#pragma once

// Voice engine
// ------------
// The per-voice synthesis state of the streaming engine, built by a
// VoiceEngineNode's bind from its children and driven by its process().
// Everything that survives between blocks lives here; the nodes it refers to
// belong to the host. Per call (n parameter frames, end mark e; see
// VOICE_ENGINE.md beside this file):
//
//   frames --tail decode--> decoded frames --preLayer?--> layer frames
//   layer frames --auxLayer--> (voiced, shape) + queued f0 --source--> excitation
//   n noise blocks x gainB ------------------------------------> noise
//   layer frames --bandMerge--> primary / secondary (/ extra) features
//   each stream: (features, excitation) pairs --pushFrames--> output blocks
//   block k of every stream summed --(filter stage?)--> output list
//
// Queues pair everything by position, so layers with latency only delay the
// output. The end call flushes every stage and pads a short side (silence,
// last features), which only a defective model needs; after it the engine
// gives nothing until reset(). Frames, spectra and noise frames come from
// the engine's pools, shared with its stream nodes; queues are rings that
// only grow, so a warmed-up engine allocates nothing per block.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/TensorList.h"
#include "engine/tensor/ParkMillerRandom.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/CursorQueue.h"
#include "engine/voice/EngineHostNode.h"
#include "engine/voice/ExcitationSource.h"
#include "engine/voice/RingQueue.h"
#include "engine/voice/TensorPool.h"
#include "engine/voice/VoiceEngineConfig.h"

namespace morvanta {

class HarmonicSynth;
class LfGlottalSource;
class NeuralFilterStage;

class VoiceEngine {
 public:
  explicit VoiceEngine(const VoiceEngineConfig& config);
  VoiceEngine(const VoiceEngine&) = delete;
  VoiceEngine& operator=(const VoiceEngine&) = delete;
  // Resets first, so every pooled block is back before the pools go.
  ~VoiceEngine();

  void reset();
  // The per-block step (VoiceEngineStep.cpp).
  void processBlock(const EngineBlockRecord& block, const EngineBlockCallback* callback);

  // Frames of delay: block k leaves in the call bringing frame k + this.
  int delayFrames() const { return delayFrames_; }
  int frameSize() const { return frameSize_; }
  int fftLength() const { return fftLength_; }
  int featureCount() const { return featureCount_; }
  float gainA() const { return gainA_; }
  float gainB() const { return gainB_; }
  int pathCount() const { return pathCount_; }
  int lastPath() const { return lastPath_; }
  int excitationReaders() const { return frameQueue_.readers(); }
  bool hasTensorPool() const { return tensorPool_ != nullptr; }
  bool runsFilterStage() const { return runStage_; }
  bool ended() const { return ended_; }
  ExcitationSource& source() const { return *source_; }
  // The glottal source when the model chose it, else null.
  LfGlottalSource* glottalSource() const { return glottal_; }
  const std::shared_ptr<BufferPool>& framePool() const { return framePool_; }
  const std::shared_ptr<BufferPool>& spectrumPool() const { return spectrumPool_; }

  std::int32_t mode() const { return tailMode_; }
  void setMode(std::int32_t mode) { tailMode_ = mode; }

  // Parameter frames taken and blocks given since the reset.
  std::int64_t framesIn() const { return framesIn_; }
  std::int64_t blocksOut() const { return blocksOut_; }
  // Output samples that were not finite and were written as 0.
  std::int64_t nonFiniteSamples() const { return nonFiniteSamples_; }
  // Blocks, feature frames and conditioning frames the end of a stream had
  // to invent, and layer frames that had no partner (defective models only).
  std::int64_t paddedItems() const { return paddedItems_; }

 private:
  struct F0Entry {
    float f0 = 0.0f;
    bool valid = false;
  };
  // One stream path: its node, its features waiting for excitation, its
  // emitted blocks waiting for the mix, and the reusable push lists.
  struct StreamPath {
    StreamNode* node = nullptr;
    FrameQueue features;
    RingQueue<PooledBuffer> emitted;
    TensorList featureBatch;
    BufferList excitationBatch;
    BufferList out;
    std::unique_ptr<VectorTensor> lastFeatures;
    std::int64_t pushed = 0;
  };

  void renderExcitation(TensorList& layerFrames, bool end);
  void queueFrame(FrameQueue& queue, const VectorTensor& frame);
  void queueFeatures(StreamPath& path, const TensorList& features);
  void pushStream(StreamPath& path, int reader, bool end);
  void mixAndEmit(BufferList& output, const EngineBlockCallback* callback, bool end);
  void emitBlock(BufferList& output, PooledBuffer block, const EngineBlockCallback* callback);
  PooledBuffer silentBlock();

  ComputeBackend* backend_;
  std::shared_ptr<BufferPool> spectrumPool_;
  std::shared_ptr<BufferPool> framePool_;
  std::shared_ptr<TensorPool> tensorPool_;
  std::unique_ptr<ExcitationSource> source_;
  LfGlottalSource* glottal_ = nullptr;
  std::unique_ptr<NeuralFilterStage> filterStage_;
  std::unique_ptr<HarmonicSynth> harmonicSynth_;
  VoiceEngineConfig nodes_;

  // Per-call lists and the queues that carry items between calls.
  TensorList preOutput_;
  TensorList auxOutput_;
  TensorList merged_[3];
  RingQueue<F0Entry> f0Queue_;
  ExcitationFrameList excitationFrames_;
  BufferList sourceOut_;
  // Source blocks, read by every stream path that filters the excitation
  // (primary, extra) and by the mix, which passes them when it sums a block.
  CursorQueue<PooledBuffer> frameQueue_;
  RingQueue<PooledBuffer> noiseQueue_;
  StreamPath paths_[3];  // primary, secondary, extra
  FrameQueue conditionQueue_;
  TensorList stageConditioning_;
  BufferList stageInput_;
  BufferList stageOutput_;
  ParkMillerRandom noise_;

  int frameSize_ = 0;
  int fftLength_ = 0;
  int featureCount_ = 0;
  int pathCount_ = 1;
  int lastPath_ = -1;
  int delayFrames_ = 0;
  float gainA_ = 1.0f;
  float gainB_ = 1.0f;
  float sampleRate_ = 0.0f;
  float framePeriod_ = 0.0f;
  float extraValue_ = 0.0f;
  bool runStage_ = false;
  bool ended_ = false;
  std::int32_t tailMode_ = 0;
  std::int64_t framesIn_ = 0;
  std::int64_t blocksOut_ = 0;
  std::int64_t nonFiniteSamples_ = 0;
  std::int64_t paddedItems_ = 0;
};

// Frames a stream node of hop H delays its output: ceil((N/2 + F/2 - H) / H)
// with N = H x framesPerWindow and F its FFT length.
int streamDelayFrames(const StreamNode& stream, int hop);

}  // namespace morvanta
