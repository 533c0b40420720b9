#pragma once

// Time-varying filter nodes
// -------------------------
// A SpectralNode filters a stream of audio frames of `hop` samples with
// coefficients that its child layers predict frame by frame from feature
// frames. Consecutive coefficient frames are crossfaded across each audio
// frame with a raised-cosine window of 2 hop values (w[k] + w[hop + k] = 1),
// so output frame m can leave once coefficient frame m + 1 exists; the end
// mark on the features duplicates the last coefficient frame so that every
// audio frame leaves.
//
// prepare() comes before the first pushAudio() and sizes everything;
// coefficient and tap frames live in rings that are sized at bind and only
// grow, so once warmed up nothing here allocates. The layer outputs come
// from the model: missing values read as 0 and non-finite ones become 0
// (counted in sanitizedValues()); an output frame that still turns
// non-finite is silenced and the filter state cleared (unstableFrames()).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/TensorList.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/RingQueue.h"

namespace morvanta {

class SpectralNode : public GraphNode {
 public:
  // Runs the child layers on a batch of feature frames and queues one
  // coefficient frame per feature frame.
  virtual void pushFeatures(TensorList& features) = 0;
  // Moves the audio handles in (leaving `audio` empty) and fills `out` with
  // the frames that can leave, with the audio's end mark. Before prepare()
  // it ends the process.
  virtual void pushAudio(BufferList& out, BufferList& audio) = 0;
  // Keeps the shared hop-length pool and the hop (at least kMinHop) and
  // builds the crossfade window; subclasses size their buffers.
  virtual void prepare(std::shared_ptr<BufferPool> hopPool, int hop);

  // The ramps of the filters need at least this many samples per frame.
  static constexpr int kMinHop = 16;

  int firstParameter() const { return firstParameter_; }
  int hop() const { return hop_; }
  bool prepared() const { return hopPool_ != nullptr; }
  const std::vector<float>& window() const { return window_; }
  std::size_t pendingFrames() const { return pending_.size(); }
  std::int64_t sanitizedValues() const { return sanitizedValues_; }
  std::int64_t unstableFrames() const { return unstableFrames_; }

  // w[0] = 0, w[hop] = 1, w[i] = w[2 hop - i] = (1 - cos(i 2 pi / (2 hop))) / 2.
  static std::vector<float> crossfadeWindow(int hop);

 protected:
  SpectralNode(ComputeBackend* context, int firstParameter);

  // Binds exactly `count` LayerNode children that keep the frame rate into
  // `layers`; false otherwise.
  bool bindLayerChildren(std::size_t count, LayerNode** layers);
  // Value i of `tensor` (an index past its end reads 0), with non-finite
  // values read as 0; both are counted.
  float layerValue(const TensorList& output, std::size_t frame, int i);
  // Zeroes a frame whose samples are not all finite; answers whether it did.
  bool silenceIfUnstable(float* frame);
  // Moves the handles of `audio` to the back of the pending queue.
  void queueAudio(BufferList& audio);
  // Releases out's handles and copies audio's end mark.
  void beginAudioBatch(BufferList& out, const BufferList& audio);
  PooledBuffer acquireFrame();

  std::shared_ptr<BufferPool> hopPool_;
  RingQueue<PooledBuffer> pending_;
  std::vector<float> window_;
  int firstParameter_;
  int hop_ = 0;
  bool lastFeatures_ = false;
  bool audioEnded_ = false;
  std::int64_t sanitizedValues_ = 0;
  std::int64_t unstableFrames_ = 0;
};

}  // namespace morvanta
