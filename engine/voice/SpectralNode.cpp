/*
 * Holds what the time-varying filters share: the frame pool and window, the queue of waiting
 * audio, and the guards that replace bad values with zeros and count them. A pushAudio built on it
 * calls beginAudioBatch first, then queueAudio, and takes its output buffers from acquireFrame.
 * prepare has to come before that, because it supplies the pool and the hop that frames are
 * checked against.
 */
#include "engine/voice/SpectralNode.h"

#include <cmath>
#include <numbers>

#include "engine/tensor/EngineCheck.h"
#include "engine/voice/TensorData.h"

namespace morvanta {

SpectralNode::SpectralNode(ComputeBackend* context, int firstParameter)
    : GraphNode(context), firstParameter_(firstParameter) {}

std::vector<float> SpectralNode::crossfadeWindow(int hop) {
  std::vector<float> w(static_cast<std::size_t>(2 * hop), 0.0f);
  const double length = static_cast<float>(2 * hop);
  w[static_cast<std::size_t>(hop)] = 1.0f;
  // Fills both slopes at once; w[0] keeps the 0 from the constructor. With a hop of 16, i = 8
  // writes 0.5 to w[8] and w[24], the two weights that meet at sample 8.
  for (int i = 1; i < hop; ++i) {
    const double value = (1.0 - std::cos(static_cast<float>(i) * 2.0 * std::numbers::pi / length)) * 0.5;
    w[static_cast<std::size_t>(i)] = static_cast<float>(value);
    w[static_cast<std::size_t>(2 * hop - i)] = static_cast<float>(value);
  }
  return w;
}

void SpectralNode::prepare(std::shared_ptr<BufferPool> hopPool, int hop) {
  ENGINE_CHECK(hopPool != nullptr, "a filter prepared without a pool");
  ENGINE_CHECK(hop >= kMinHop, "a filter hop below 16 samples");
  hopPool_ = std::move(hopPool);
  hop_ = hop;
  window_ = crossfadeWindow(hop);
}

// On false, `layers` may already be partly filled, so the caller must not use it.
bool SpectralNode::bindLayerChildren(std::size_t count, LayerNode** layers) {
  if (childCount() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    auto* layer = dynamic_cast<LayerNode*>(child(i));
    // One coefficient frame per feature frame.
    if (layer == nullptr || layer->strideNumerator() != 1 || layer->strideDenominator() != 1) return false;
    layers[i] = layer;
  }
  return true;
}

float SpectralNode::layerValue(const TensorList& output, std::size_t frame, int i) {
  // The tests run in this order because the size can be read only from a tensor that exists. i
  // must not be negative.
  if (frame >= output.size() || output.tensors[frame] == nullptr || i >= output[frame].size()) {
    ++sanitizedValues_;
    return 0.0f;
  }
  const float value = tensorValues(output[frame])[i];
  if (std::isfinite(value)) return value;
  ++sanitizedValues_;
  return 0.0f;
}

// One bad sample silences the whole frame. The caller must clear its own filter state on true, or
// the bad values may carry into the next frame.
bool SpectralNode::silenceIfUnstable(float* frame) {
  for (int k = 0; k < hop_; ++k) {
    if (!std::isfinite(frame[k])) {
      std::fill(frame, frame + hop_, 0.0f);
      ++unstableFrames_;
      return true;
    }
  }
  return false;
}

void SpectralNode::queueAudio(BufferList& audio) {
  for (PooledBuffer& frame : audio.buffers) {
    ENGINE_CHECK(frame && frame->size() == static_cast<std::size_t>(hop_), "an audio frame of another length");
    pending_.push_back(std::move(frame));
  }
  releaseBuffers(audio);
}

void SpectralNode::beginAudioBatch(BufferList& out, const BufferList& audio) {
  ENGINE_CHECK(prepared(), "audio pushed into a filter before prepare");
  // Releasing the previous batch before any frame is acquired lets the pool lend those buffers
  // again.
  releaseBuffers(out);
  // Room for every frame this batch can let out.
  out.buffers.reserve(pending_.size() + audio.size());
  audioEnded_ = audio.endOfStream;
  out.endOfStream = audio.endOfStream;
}

PooledBuffer SpectralNode::acquireFrame() { return hopPool_->acquire(); }

}  // namespace morvanta
