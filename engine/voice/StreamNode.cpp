/*
 * Pairs the k-th filter spectrum with the k-th excitation frame and hands both to the overlap-add
 * filter. The first push after construction or a reset builds the kernel and filter for its hop,
 * and later pushes must keep that hop. Frames wait in a queue shared between pushes until their
 * spectra exist; the end mark settles what is left. Error counts outlive both kernels and resets.
 */
#include "engine/voice/StreamNode.h"

#include <algorithm>

#include "engine/modules/Limits.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

StreamNode::StreamNode(ComputeBackend* context, int framesPerWindow)
    : GraphNode(context), framesPerWindow_(framesPerWindow) {
  // An even count puts the middle of the window on a hop boundary: 4 frames of 240 samples give
  // half a window of 480, two hops.
  ENGINE_CHECK(framesPerWindow >= 2 && framesPerWindow % 2 == 0, "a stream window of an odd number of hops");
}

StreamNode::~StreamNode() {
  // Handles go back before the filter, the kernel and the pools.
  pending_.clear();
  releaseBuffers(selected_);
  releaseBuffers(spectra_);
  filter_.reset();
  kernel_.reset();
  child_ = nullptr;
}

// Adds the kernel's counts to the node's totals before destroying it, so 3 malformed frames before
// a reset and 1 after still read as 4.
void StreamNode::retireKernel() {
  if (kernel_) {
    malformedFrames_ += kernel_->malformedFrames();
    clampedFrames_ += kernel_->clampedFrames();
  }
  kernel_.reset();
}

void StreamNode::reset() {
  pending_.clear();
  releaseBuffers(selected_);
  releaseBuffers(spectra_);
  filter_.reset();
  retireKernel();
  // A negative hop makes the next push call start() and lets presetPools() be called again.
  hop_ = -1;
  ended_ = false;
}

std::int64_t StreamNode::malformedFrames() const {
  return malformedFrames_ + (kernel_ ? kernel_->malformedFrames() : 0);
}

std::int64_t StreamNode::clampedFrames() const { return clampedFrames_ + (kernel_ ? kernel_->clampedFrames() : 0); }

int StreamNode::streamFftLength(int hop) const {
  if (fftLength_ >= 1) return fftLength_;
  const long long n = static_cast<long long>(hop) * framesPerWindow_;
  // For hop 240 and 4 frames per window, N is 960, the power stops at 1024 and the result is 2048.
  long long power = 1;
  while (power < n - 1) power <<= 1;
  return static_cast<int>(std::min<long long>(2 * power, 1LL << 30));
}

bool StreamNode::acceptsHop(int hop) const {
  if (hop <= 0 || hop > limits::kMaxStreamFftLength) return false;
  const long long n = static_cast<long long>(hop) * framesPerWindow_;
  if (n < kMinWindowLength) return false;
  const int f = streamFftLength(hop);
  // The second test matters for a configured FFT length, which may be too short for the window. N
  // = 32 with a derived length of 64 just passes.
  return f <= limits::kMaxStreamFftLength && f - n >= kMinWindowLength;
}

int StreamNode::emissionDelayFrames(int hop) const {
  return OverlapAddFilter::emissionDelayFrames(hop * framesPerWindow_, streamFftLength(hop), hop);
}

int StreamNode::emissionDelaySamples(int hop) const {
  return OverlapAddFilter::emissionDelaySamples(hop * framesPerWindow_, streamFftLength(hop), hop);
}

void StreamNode::presetPools(std::shared_ptr<BufferPool> hopPool, std::shared_ptr<BufferPool> fftPool) {
  ENGINE_CHECK(hop_ < 0, "pools preset while a stream runs");
  hopPool_ = std::move(hopPool);
  fftPool_ = std::move(fftPool);
}

bool StreamNode::bindSingleLayerChild() {
  // Cleared first, so a refused bind leaves no child from an earlier one.
  child_ = nullptr;
  if (childCount() != 1) return false;
  auto* layer = dynamic_cast<LayerNode*>(child(0));
  // Spectra pair with excitation frames one for one.
  if (layer == nullptr || layer->strideNumerator() != 1 || layer->strideDenominator() != 1) return false;
  child_ = layer;
  return true;
}

void StreamNode::start(int hop) {
  ENGINE_CHECK(acceptsHop(hop), "a stream hop the node does not accept");
  hop_ = hop;
  const int f = streamFftLength(hop);
  if (!fftPool_) fftPool_ = makeBufferPool(f);
  if (!hopPool_) hopPool_ = makeBufferPool(hop);
  retireKernel();
  kernel_ = startKernel(fftPool_, f);
  filter_ = std::make_unique<OverlapAddFilter>(hopPool_, fftPool_, hop * framesPerWindow_, f, hop);
  pending_.reserve(BufferPool::kSlotCount);
  spectra_.buffers.reserve(BufferPool::kSlotCount);
  selected_.buffers.reserve(BufferPool::kSlotCount);
}

void StreamNode::pushFrames(BufferList& out, TensorList& features, BufferList& excitation, const SpectrumHook& hook,
                            int hop) {
  ENGINE_CHECK(features.size() == excitation.size() && features.endOfStream == excitation.endOfStream,
               "features and excitation of different counts or end marks");
  ENGINE_CHECK(!ended_, "frames pushed into a stream node after the end of the stream");
  ended_ = excitation.endOfStream;
  if (hop_ < 0) {
    start(hop);
  } else {
    ENGINE_CHECK(hop == hop_, "the hop changed within a stream");
  }

  // A child with latency may return fewer spectra than frames: 3 frames in and 1 spectrum out
  // leave 2 frames pending.
  kernel_->process(spectra_, features);
  for (PooledBuffer& frame : excitation.buffers) pending_.push_back(std::move(frame));
  releaseBuffers(excitation);
  excitation.endOfStream = false;

  // Pair the spectra with the oldest pending frames.
  const std::size_t pending = pending_.size();
  // Cutting the surplus here keeps take_front() below from running past the queue's end.
  if (spectra_.size() > pending) {
    surplusSpectra_ += static_cast<std::int64_t>(spectra_.size() - pending);
    releaseBufferRange(spectra_, pending);
  }
  // Before the end a shortfall only means waiting; at the end no more spectra can come, so zero
  // spectra let the remaining frames leave the queue.
  if (ended_ && spectra_.size() < pending) {
    missingSpectra_ += static_cast<std::int64_t>(pending - spectra_.size());
    while (spectra_.size() < pending) {
      PooledBuffer zero = fftPool_->acquire();
      std::fill(zero->begin(), zero->end(), 0.0f);
      spectra_.buffers.push_back(std::move(zero));
    }
  }
  releaseBuffers(selected_);
  selected_.endOfStream = spectra_.endOfStream = ended_;
  for (std::size_t i = 0; i < spectra_.size(); ++i) selected_.buffers.push_back(pending_.take_front());

  // The hook runs after pairing, so it sees the zero spectra filled in above but not the dropped
  // ones.
  if (hook) {
    for (PooledBuffer& spectrum : spectra_.buffers) hook(spectrum->data(), static_cast<int>(spectrum->size()));
  }
  filter_->process(out, spectra_, selected_);
  releaseBuffers(spectra_);
  spectra_.endOfStream = false;
}

}  // namespace morvanta
