#pragma once

// Stream nodes
// ------------
// A StreamNode is the engine's source-filter stage. It takes two streams
// that advance together, frame by frame: feature tensors and excitation
// frames of `hop` samples (pooled buffers). Its SpectralSynthKernel makes
// one filter spectrum of fftLength floats per feature frame; the node pairs
// the k-th spectrum ever made with the k-th excitation frame ever received
// (a kernel child with latency simply holds excitation frames back in the
// pending queue) and hands both to its OverlapAddFilter, whose output frames
// leave through pushFrames.
//
// The first push fixes the hop, the FFT length, the pools (unless the owner
// preset them), the kernel and the filter; reset() returns to that made
// state and keeps the pools. After the first push nothing here allocates
// while the pools suffice: queues are rings that only grow.
//
// What comes from the model file is checked where it enters: the factories
// refuse bad parameter blocks, bindChildren() refuses children whose frame
// rate differs from the features', and acceptsHop() answers whether a hop
// works (the owner's bind asks it before streaming). Breaches of the push
// contract by code (counts, end marks, a push after the end, a changed or
// refused hop) end the process. A kernel child that emits more or fewer
// spectra than frames at the end of the stream is model behaviour: missing
// spectra become zero spectra and surplus ones are dropped, both counted.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/modules/GraphNode.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/TensorList.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/OverlapAddFilter.h"
#include "engine/voice/RingQueue.h"
#include "engine/voice/SpectralSynthKernel.h"

namespace morvanta {

// Called once per spectrum, before it is applied, with its data and its
// length in floats; it may change the spectrum in place.
using SpectrumHook = std::function<void(float* spectrum, int length)>;

class StreamNode : public GraphNode {
 public:
  // Windows shorter than this leave no room for the filter's edge taper.
  static constexpr int kMinWindowLength = 32;

  ~StreamNode() override;

  // Destroys the kernel and the filter, releases the pending frames and
  // forgets the hop; the pools stay. Children are reset by the next stream's
  // kernel.
  void reset() override;

  // Filters one batch. `features` (one tensor per frame) and `excitation`
  // (one frame of `hop` samples per frame) carry the same count and end
  // mark. The excitation handles are moved out (the list is left empty with
  // its mark cleared); the features are read. `out` is emptied and receives
  // the frames the filter emits, with the stream's end mark. `hook` may be
  // empty.
  void pushFrames(BufferList& out, TensorList& features, BufferList& excitation, const SpectrumHook& hook, int hop);

  // The FFT length a stream of this hop uses: fftLength() when set, else
  // twice the smallest power of two at least N - 1 (N = hop x
  // framesPerWindow).
  int streamFftLength(int hop) const;
  // Whether a stream of this hop can run: N >= 32 and the FFT length within
  // limits::kMaxStreamFftLength (and, for the log-polar node, the hop its
  // model was made for).
  virtual bool acceptsHop(int hop) const;
  // Input frames pushed before output frame 0 leaves, and input samples
  // that arrive before an output sample leaves, for a stream of this hop.
  int emissionDelayFrames(int hop) const;
  int emissionDelaySamples(int hop) const;

  // Pools shared with the owner; only before the first push of a stream.
  void presetPools(std::shared_ptr<BufferPool> hopPool, std::shared_ptr<BufferPool> fftPool);
  const std::shared_ptr<BufferPool>& hopPool() const { return hopPool_; }
  const std::shared_ptr<BufferPool>& fftPool() const { return fftPool_; }

  int framesPerWindow() const { return framesPerWindow_; }
  // -1 until the first push of a stream.
  int hop() const { return hop_; }
  // -1: chosen from the hop.
  int fftLength() const { return fftLength_; }
  bool ended() const { return ended_; }
  std::size_t pendingFrames() const { return pending_.size(); }
  const SpectralSynthKernel* kernel() const { return kernel_.get(); }
  const OverlapAddFilter* filter() const { return filter_.get(); }

  // Model-driven anomalies since construction: kernel tensors of unusable
  // size, frames with clamped values, and spectra filled in or dropped at
  // the pairing.
  std::int64_t malformedFrames() const;
  std::int64_t clampedFrames() const;
  std::int64_t missingSpectra() const { return missingSpectra_; }
  std::int64_t surplusSpectra() const { return surplusSpectra_; }

 protected:
  StreamNode(ComputeBackend* context, int framesPerWindow);
  // The kernel of this variant for a new stream.
  virtual std::unique_ptr<SpectralSynthKernel> startKernel(std::shared_ptr<BufferPool> fftPool, int fftLength) = 0;
  // Binds exactly one LayerNode child that keeps the frame rate.
  bool bindSingleLayerChild();
  LayerNode* layerChild() const { return child_; }
  // Configuration a clone copies.
  void copyConfigurationTo(StreamNode& copy) const { copy.fftLength_ = fftLength_; }

 private:
  void start(int hop);
  void retireKernel();

  std::shared_ptr<BufferPool> hopPool_;
  std::shared_ptr<BufferPool> fftPool_;
  std::unique_ptr<SpectralSynthKernel> kernel_;
  std::unique_ptr<OverlapAddFilter> filter_;
  BufferList spectra_;
  BufferList selected_;
  RingQueue<PooledBuffer> pending_;
  int framesPerWindow_;
  int hop_ = -1;
  int fftLength_ = -1;
  bool ended_ = false;
  LayerNode* child_ = nullptr;
  std::int64_t malformedFrames_ = 0;
  std::int64_t clampedFrames_ = 0;
  std::int64_t missingSpectra_ = 0;
  std::int64_t surplusSpectra_ = 0;
};

}  // namespace morvanta
