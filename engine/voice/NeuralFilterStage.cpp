/*
 * Runs four borrowed model layers in a fixed chain over batches of sample blocks, and bridges the
 * different delays of those layers with queues. Noise frames wait in one queue with up to two read
 * cursors: the first feeds the conditioned layer, the second gives the same frame's noise half to
 * the gate once the mixing layer has caught up. Conditioning waits in its own queue until a noise
 * frame can be paired with it. The batch marked as the end drains these queues, after which
 * reset() must run before process() is called again.
 */
#include "engine/voice/NeuralFilterStage.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/ConditionedLayerNode.h"
#include "engine/modules/LayerNode.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/voice/TensorData.h"

namespace morvanta {
namespace {

int upsamplingFactor(int frameSize, int featureCount) {
  ENGINE_CHECK(featureCount > 0 && featureCount % 2 == 0, "filter stage feature count must be positive and even");
  ENGINE_CHECK(frameSize > 0 && frameSize % featureCount == 0, "filter stage frame size must be a multiple");
  // With 240 samples per block and 8 features the factor is 30, so one conditioning frame is
  // stretched over 30 sub-frames.
  return frameSize / featureCount;
}

// Copies `count` values of `from`, filling with zeros past its end; answers
// whether the frame had exactly `count` values.
bool copyPadded(const VectorTensor& from, float* to, int count) {
  const int n = std::min(from.size(), count);
  std::copy_n(tensorValues(from), n, to);
  std::fill(to + n, to + count, 0.0f);
  return from.size() == count;
}

}  // namespace

NeuralFilterStage::NeuralFilterStage(std::shared_ptr<BufferPool> framePool, std::shared_ptr<TensorPool> tensorPool,
                                     LayerNode* outputLayer, LayerNode* inputLayer,
                                     ConditionedLayerNode* conditionLayer, LayerNode* mixLayer, int frameSize,
                                     int featureCount, bool gateNoise)
    : framePool_(std::move(framePool)),
      tensorPool_(std::move(tensorPool)),
      backend_(outputLayer != nullptr ? outputLayer->context() : nullptr),
      outputLayer_(outputLayer),
      inputLayer_(inputLayer),
      mixLayer_(mixLayer),
      conditionLayer_(conditionLayer),
      conditionUpsampler_(backend_, upsamplingFactor(frameSize, featureCount)),
      noiseFrames_(gateNoise ? 2 : 1),
      frameSize_(frameSize),
      featureCount_(featureCount),
      gateNoise_(gateNoise) {
  // These checks come before reset(), which calls into all four layers.
  ENGINE_CHECK(framePool_ && tensorPool_, "filter stage needs its pools");
  ENGINE_CHECK(outputLayer_ && inputLayer_ && mixLayer_ && conditionLayer_, "filter stage needs its four layers");
  reset();
}

NeuralFilterStage::~NeuralFilterStage() {
  // Borrowed noise tensors must not be destroyed with the view.
  for (auto& entry : noiseView_.tensors) (void)entry.release();
  noiseFrames_.clear();
  currentBuffer_.release();
}

// Puts the stage and its four layers back to the start of a stream. defects_ is left alone because
// it counts since construction.
void NeuralFilterStage::reset() {
  outputLayer_->reset();
  inputLayer_->reset();
  mixLayer_->reset();
  conditionLayer_->reset();
  conditionUpsampler_.reset();
  for (auto& entry : noiseView_.tensors) (void)entry.release();
  noiseView_.tensors.clear();
  noiseView_.endOfStream = false;
  for (TensorList* list : {&sampleTensors_, &inputFrames_, &conditionBatch_, &conditionedFrames_, &mixedFrames_,
                           &sampleFrames_, &upsampledFrames_}) {
    list->endOfStream = false;
  }
  noiseFrames_.clear();
  conditionQueue_.clear();
  currentBuffer_ = acquireBuffer(*framePool_);
  bufferFill_ = 0;
  rngState_ = 1;
  hasSpare_ = false;
  warmupSkipped_ = 0;
  finished_ = false;
}

std::uint32_t NeuralFilterStage::nextRandom() {
  // Schrage's method for 48271 x s mod (2^31 - 1) without overflow.
  const std::int32_t s = static_cast<std::int32_t>(rngState_);
  // 2147483647 = 48271 x 44488 + 3399, so the remainder is computed from two small products: the
  // larger is at most 48271 x 44487 = 2147431977, which fits in 32 bits. The state starts at 1 and
  // never becomes 0; the first value drawn is 48271.
  std::int32_t t = 48271 * (s % 44488) - 3399 * (s / 44488);
  if (t < 0) t += 2147483647;
  rngState_ = static_cast<std::uint32_t>(t);
  return rngState_;
}

float NeuralFilterStage::nextNormal() {
  if (hasSpare_) {
    hasSpare_ = false;
    return spare_;
  }
  float x1 = 0.0f, x2 = 0.0f, s = 0.0f;
  // Polar method: points are drawn in the square from -1 to 1 and kept only inside the unit
  // circle. Zero is rejected because of the logarithm and the division below.
  do {
    const std::uint32_t u1 = nextRandom();
    const std::uint32_t u2 = nextRandom();
    x1 = static_cast<float>(u1 - 1u) / 1073741824.0f - 1.0f;
    x2 = static_cast<float>(u2 - 1u) / 1073741824.0f - 1.0f;
    s = x1 * x1 + x2 * x2;
  } while (!(s > 0.0f && s <= 1.0f));
  // For x1 = x2 = 0.5, s is 0.5 and f about 1.665, so both values are about 0.833; one is returned
  // and the other kept for the next call.
  const float f = std::sqrt(-2.0f * std::log(s) / s);
  spare_ = x2 * f;
  hasSpare_ = true;
  return x1 * f;
}

void NeuralFilterStage::emitSample(BufferList& output, float value) {
  (*currentBuffer_)[static_cast<std::size_t>(bufferFill_)] = value;
  if (++bufferFill_ == frameSize_) {
    output.buffers.push_back(std::move(currentBuffer_));
    // The new block needs no clearing: samples overwrite it in order and the final flush zeroes
    // what is left.
    currentBuffer_ = acquireBuffer(*framePool_);
    bufferFill_ = 0;
  }
}

void NeuralFilterStage::process(BufferList& output, TensorList& conditioning, BufferList& excitation) {
  ENGINE_CHECK(!finished_, "filter stage called after the end of its stream");
  ENGINE_CHECK(conditioning.endOfStream == excitation.endOfStream, "filter stage inputs disagree on the end");
  ENGINE_CHECK(conditioning.size() == excitation.size(), "filter stage inputs disagree on the count");
  finished_ = excitation.endOfStream;
  // featureCount_ is even, so noise frames use up whole pairs and this discards nothing unless
  // nextNormal() was called from outside.
  hasSpare_ = false;

  // One one-element tensor per input sample.
  const int n = static_cast<int>(excitation.size());
  resizeTensorList(sampleTensors_, backend_, n * frameSize_, 1);
  sampleTensors_.endOfStream = finished_;
  for (int i = 0; i < n; ++i) {
    const float* block = excitation[static_cast<std::size_t>(i)]->data();
    for (int j = 0; j < frameSize_; ++j) {
      tensorValues(sampleTensors_[static_cast<std::size_t>(i * frameSize_ + j)])[0] = block[j];
    }
  }
  inputLayer_->process(inputFrames_, sampleTensors_);

  // Warm-up frames are skipped by position rather than destroyed, so the
  // layer keeps reusing its output tensors.
  std::size_t first = 0;
  std::size_t last = inputFrames_.size();
  // For 8 features this skips 3 frames. The count carries over between calls, so a short first
  // batch may supply only some of them.
  const int warmup = featureCount_ / 2 - 1;
  while (warmupSkipped_ < warmup && first < last) {
    ++first;
    ++warmupSkipped_;
  }
  if (finished_) {
    if (first < last) {
      --last;
    } else {
      ++defects_;  // nothing left to drop at the end
    }
  }
  for (std::size_t q = first; q < last; ++q) {
    PooledTensor t = acquireTensor(*tensorPool_);
    float* values = tensorValues(**t);
    if (!copyPadded(inputFrames_[q], values, featureCount_)) ++defects_;
    // The pooled tensor has two halves: the layer's frame at 0 to featureCount_ - 1 and its noise
    // after it, where the gate reads it later.
    for (int j = 0; j < featureCount_; ++j) values[featureCount_ + j] = nextNormal();
    noiseFrames_.push(std::move(t));
  }

  conditionUpsampler_.process(upsampledFrames_, conditioning);
  for (std::size_t i = 0; i < upsampledFrames_.size(); ++i) {
    const VectorTensor& frame = upsampledFrames_[i];
    // The width is set only while the queue is empty, so frames of two widths never share it.
    if (conditionQueue_.frameSize() != frame.size()) {
      ENGINE_CHECK(conditionQueue_.empty(), "conditioning width changed within a stream");
      conditionQueue_.configure(frame.size());
    }
    conditionQueue_.pushCopy(frame, backend_);
  }

  // Conditioning: pair the unread noise frames with queued conditioning
  // frames. At the end every noise frame is used; missing conditioning reads
  // as zeros (a fault of the layers) and the surplus is dropped (the
  // upsampler's last frame always is: the last input-layer frame is gone).
  const std::size_t unreadNoise = noiseFrames_.unread(conditionCursor_);
  // With 5 unread noise frames and 3 queued conditioning frames, b is 3 in mid-stream and 2 noise
  // frames wait for the next call.
  std::size_t b = std::min(unreadNoise, conditionQueue_.size());
  if (finished_ && unreadNoise > conditionQueue_.size()) ++defects_;
  if (finished_) b = unreadNoise;
  noiseView_.tensors.resize(b);
  const std::size_t position = noiseFrames_.position(conditionCursor_);
  // These are raw pointers to tensors that noiseFrames_ still owns; they are released right after
  // the layer has run, or both would free them.
  for (std::size_t i = 0; i < b; ++i) noiseView_.tensors[i].reset(noiseFrames_[position + i]->get());
  noiseView_.endOfStream = finished_;
  const int width = std::max(conditionQueue_.frameSize(), 0);
  resizeTensorList(conditionBatch_, backend_, static_cast<int>(b), width);
  conditionBatch_.endOfStream = finished_;
  const std::size_t queued = std::min(b, conditionQueue_.size());
  for (std::size_t i = 0; i < b; ++i) {
    if (i < queued) {
      conditionQueue_[i].copyTo(conditionBatch_[i]);
    } else {
      conditionBatch_[i].zero();
    }
  }
  conditionQueue_.popFront(finished_ ? conditionQueue_.size() : queued);
  conditionLayer_->processConditioned(conditionedFrames_, noiseView_, conditionBatch_);
  for (auto& entry : noiseView_.tensors) (void)entry.release();
  noiseView_.tensors.clear();
  noiseFrames_.advance(conditionCursor_, b);

  mixLayer_->process(mixedFrames_, conditionedFrames_);

  if (gateNoise_) {
    const std::size_t k = mixedFrames_.size();
    const std::size_t a = noiseFrames_.unread(gateCursor_);
    const std::size_t gated = std::min(k, a);
    // In mid-stream, fewer mixed frames than noise frames is only layer delay; at the end the two
    // counts must match.
    if (gated != k || (finished_ && a != k)) ++defects_;
    const std::size_t base = noiseFrames_.position(gateCursor_);
    for (std::size_t i = 0; i < k; ++i) {
      float* mixed = tensorValues(mixedFrames_[i]);
      const int count = std::min(mixedFrames_[i].size(), featureCount_);
      const float* noise = i < gated ? tensorValues(**noiseFrames_[base + i]) + featureCount_ : nullptr;
      for (int j = 0; j < count; ++j) {
        // A mixed value of 0 gives a gate of 0.5, so noise of 1.2 becomes 0.6.
        const float g = 1.0f / (1.0f + std::exp(-mixed[j]));
        mixed[j] = noise != nullptr ? noise[j] * g : 0.0f;
      }
    }
    // At the end no later frame can use the remaining noise.
    noiseFrames_.advance(gateCursor_, finished_ ? a : gated);
  }

  outputLayer_->process(sampleFrames_, mixedFrames_);

  releaseBuffers(output);
  output.endOfStream = finished_;
  for (std::size_t i = 0; i < sampleFrames_.size(); ++i) {
    const VectorTensor& frame = sampleFrames_[i];
    emitSample(output, frame.size() > 0 ? tensorValues(frame)[0] : 0.0f);
  }
  if (finished_ && bufferFill_ > 0) {
    std::fill(currentBuffer_->begin() + bufferFill_, currentBuffer_->end(), 0.0f);
    // Stepping to the last slot and emitting its zero again pushes the block out by the normal
    // path.
    bufferFill_ = frameSize_ - 1;
    emitSample(output, (*currentBuffer_)[static_cast<std::size_t>(frameSize_ - 1)]);
  }
  noiseFrames_.trimConsumed();
}

}  // namespace morvanta
