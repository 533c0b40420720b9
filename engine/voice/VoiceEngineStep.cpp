// The per-block step of the voice engine (the order and the queues are
// described in VOICE_ENGINE.md).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/modules/LayerNode.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/voice/BandMergeNode.h"
#include "engine/voice/NeuralFilterStage.h"
#include "engine/voice/StreamNode.h"
#include "engine/voice/TensorData.h"
#include "engine/voice/VoiceEngine.h"
#include "engine/voice/VoiceEngineTailNode.h"

namespace morvanta {

PooledBuffer VoiceEngine::silentBlock() {
  PooledBuffer block = acquireBuffer(*framePool_);
  // The fill gives silence whatever the acquired block held.
  std::fill(block->begin(), block->end(), 0.0f);
  return block;
}

// Pairs aux frames with queued f0 by position, renders them and moves the blocks to frameQueue_.
// processBlock must have queued this call's f0 already. If the aux layer lags by 2 frames, f0
// entries wait, and the aux frame that arrives with parameter frame 2 takes the f0 of frame 0.
void VoiceEngine::renderExcitation(TensorList& layerFrames, bool end) {
  nodes_.auxLayer->process(auxOutput_, layerFrames);
  excitationFrames_.frames.clear();
  for (std::size_t i = 0; i < auxOutput_.size(); ++i) {
    if (f0Queue_.empty()) {
      ++paddedItems_;  // an aux frame without a parameter frame
      continue;
    }
    const F0Entry entry = f0Queue_.take_front();
    const VectorTensor& aux = auxOutput_[i];
    const float* values = tensorValues(aux);
    ExcitationFrame frame;
    frame.f0 = entry.f0;
    // The size is tested before the value is read, and a NaN compares false, so it counts as
    // unvoiced. A valid frame with aux values (0.3, 1.2) gives voiced 1 and shape 1.2.
    frame.voiced = entry.valid && aux.size() >= 1 && values[0] > 0.0f ? 1 : 0;
    frame.shape = aux.size() >= 2 && std::isfinite(values[1]) ? values[1] : 1.0f;
    excitationFrames_.frames.push_back(frame);
  }
  if (end) {
    // Parameter frames the aux layer never answered: unvoiced.
    while (!f0Queue_.empty()) {
      ExcitationFrame frame;
      frame.f0 = f0Queue_.take_front().f0;
      frame.shape = 1.0f;
      excitationFrames_.frames.push_back(frame);
      ++paddedItems_;
    }
  }
  // The source is called even with no frames, so the end mark reaches it in every case.
  excitationFrames_.endOfStream = end;
  releaseBuffers(sourceOut_);
  source_->render(sourceOut_, excitationFrames_, nullptr);
  for (PooledBuffer& block : sourceOut_.buffers) frameQueue_.push(std::move(block));
  sourceOut_.buffers.clear();
}

// Queues a copy of `frame`. A queue takes its width from the first frame of
// a stream; a later frame of another width (a defective layer) is cut or
// padded with zeros to it, and counted.
void VoiceEngine::queueFrame(FrameQueue& queue, const VectorTensor& frame) {
  // The width can change only while the queue is empty, since waiting frames share one width. This
  // holds in mid-stream too: an emptied queue takes the width of the next frame.
  if (queue.frameSize() != frame.size() && queue.empty()) queue.configure(frame.size());
  if (queue.frameSize() == frame.size()) {
    queue.pushCopy(frame, backend_);
    return;
  }
  ++paddedItems_;
  VectorTensor& slot = queue.push(backend_);
  // Zeroing first leaves 0 wherever the frame is too short. In a queue of width 4, a frame of 6
  // keeps its first 4 values and a frame of 3 is followed by one 0.
  slot.zero();
  writeValues(slot, tensorValues(frame), std::min(frame.size(), queue.frameSize()));
}

void VoiceEngine::queueFeatures(StreamPath& path, const TensorList& features) {
  for (std::size_t i = 0; i < features.size(); ++i) queueFrame(path.features, features[i]);
}

// Pushes the pairs this path can form; reader < 0 takes the noise queue.
void VoiceEngine::pushStream(StreamPath& path, int reader, bool end) {
  const std::size_t excitation = reader >= 0 ? frameQueue_.unread(reader) : noiseQueue_.size();
  const std::size_t features = path.features.size();
  // With 3 excitation blocks and 1 feature frame, one pair is pushed and 2 blocks wait for a later
  // call. On the end call all 3 go out, the last features are repeated twice and paddedItems_
  // grows by 2.
  std::size_t m = std::min(excitation, features);
  if (end) {
    m = std::max(excitation, features);
    paddedItems_ += static_cast<std::int64_t>(m - std::min(excitation, features));
  }
  const int width = std::max(path.features.frameSize(), 2);
  resizeTensorList(path.featureBatch, backend_, static_cast<int>(m), width);
  path.featureBatch.endOfStream = end;
  // Kept between calls, because the end call may have to repeat features that an earlier call
  // already popped. It is made anew only when the width changes.
  if (!path.lastFeatures || path.lastFeatures->size() != width) {
    path.lastFeatures = backend_->createVector(width, true);
  }
  for (std::size_t i = 0; i < m; ++i) {
    if (i < features) {
      path.features[i].copyTo(path.featureBatch[i]);
      path.features[i].copyTo(*path.lastFeatures);
    } else {
      path.lastFeatures->copyTo(path.featureBatch[i]);
    }
  }
  // Popped only after the copies above, which index the queue from its front. The minimum leaves
  // out the repeated frames, which were never in it.
  path.features.popFront(std::min(m, features));

  releaseBuffers(path.excitationBatch);
  path.excitationBatch.endOfStream = end;
  // Real blocks come first and silence fills the rest, so padding can only sit at the end of the
  // batch.
  const std::size_t available = std::min(m, excitation);
  for (std::size_t i = 0; i < m; ++i) {
    if (i >= available) {
      path.excitationBatch.buffers.push_back(silentBlock());
    } else if (reader < 0) {
      path.excitationBatch.buffers.push_back(noiseQueue_.take_front());
    } else {
      // Source blocks are shared by the readers: each path filters a copy.
      PooledBuffer copy = acquireBuffer(*framePool_);
      // Each reader has its own position in the shared queue. It stays put during the loop, so i
      // counts from the first block this path has not read.
      const std::vector<float>& from = *frameQueue_[frameQueue_.position(reader) + i];
      std::copy(from.begin(), from.end(), copy->begin());
      path.excitationBatch.buffers.push_back(std::move(copy));
    }
  }
  if (reader >= 0) frameQueue_.advance(reader, available);
  path.pushed += static_cast<std::int64_t>(m);
  // Called even when m is 0, so that the node still receives the end mark and can flush what it
  // holds.
  path.node->pushFrames(path.out, path.featureBatch, path.excitationBatch, {}, frameSize_);
  for (PooledBuffer& block : path.out.buffers) path.emitted.push_back(std::move(block));
  path.out.buffers.clear();
}

// Samples that are not finite are zeroed before the callback runs, so the listener and the output
// list get the same values.
void VoiceEngine::emitBlock(BufferList& output, PooledBuffer block, const EngineBlockCallback* callback) {
  for (float& v : *block) {
    if (!std::isfinite(v)) {
      v = 0.0f;
      ++nonFiniteSamples_;
    }
  }
  if (callback != nullptr && *callback) (*callback)(block->data(), frameSize_);
  output.buffers.push_back(std::move(block));
  ++blocksOut_;
}

void VoiceEngine::mixAndEmit(BufferList& output, const EngineBlockCallback* callback, bool end) {
  const int streams = nodes_.extraStream != nullptr ? 3 : 2;
  // Only blocks that every stream has emitted can be summed. With 3 and 2 waiting, two are mixed
  // and the third stays queued; on the end call all three are mixed.
  std::size_t k = paths_[0].emitted.size();
  std::size_t most = k;
  for (int s = 1; s < streams; ++s) {
    k = std::min(k, paths_[s].emitted.size());
    most = std::max(most, paths_[s].emitted.size());
  }
  // At the end a stream that emitted fewer blocks (a defective kernel
  // child) adds silence.
  if (end) k = most;
  // The mix has its own cursor on the source blocks, after those of the paths.
  const int mixReader = pathCount_;
  for (std::size_t i = 0; i < k; ++i) {
    PooledBuffer mixed = paths_[0].emitted.empty() ? silentBlock() : paths_[0].emitted.take_front();
    for (int s = 1; s < streams; ++s) {
      if (paths_[s].emitted.empty()) {
        ++paddedItems_;
        continue;
      }
      PooledBuffer other = paths_[s].emitted.take_front();
      for (int j = 0; j < frameSize_; ++j)
        (*mixed)[static_cast<std::size_t>(j)] += (*other)[static_cast<std::size_t>(j)];
    }
    // Only moves the cursor; no source samples are added here. The test covers blocks mixed at the
    // end after the source blocks have run out.
    if (frameQueue_.unread(mixReader) > 0) frameQueue_.advance(mixReader, 1);
    if (!runStage_) {
      emitBlock(output, std::move(mixed), callback);
      continue;
    }
    // The filter stage takes one mixed block per call, with the layer frame
    // of the same index as conditioning.
    const int width = std::max(conditionQueue_.frameSize(), 1);
    resizeTensorList(stageConditioning_, backend_, 1, width);
    if (conditionQueue_.empty()) {
      stageConditioning_[0].zero();
      ++paddedItems_;
    } else {
      conditionQueue_[0].copyTo(stageConditioning_[0]);
      conditionQueue_.popFront(1);
    }
    // The stage is called once per block, so the mark may go only with the last one. With k = 3 it
    // is set at i = 2; any earlier and blocks would follow the end.
    const bool last = end && i + 1 == k;
    stageConditioning_.endOfStream = last;
    releaseBuffers(stageInput_);
    stageInput_.buffers.push_back(std::move(mixed));
    stageInput_.endOfStream = last;
    filterStage_->process(stageOutput_, stageConditioning_, stageInput_);
    for (PooledBuffer& block : stageOutput_.buffers) emitBlock(output, std::move(block), callback);
    stageOutput_.buffers.clear();
  }
  // The loop above sends the mark with its last block, so with k = 0 it has not been sent yet.
  if (runStage_ && end && k == 0) {
    // The stream ended with nothing left to mix: the stage still flushes.
    resizeTensorList(stageConditioning_, backend_, 0, 1);
    stageConditioning_.endOfStream = true;
    releaseBuffers(stageInput_);
    stageInput_.endOfStream = true;
    filterStage_->process(stageOutput_, stageConditioning_, stageInput_);
    for (PooledBuffer& block : stageOutput_.buffers) emitBlock(output, std::move(block), callback);
    stageOutput_.buffers.clear();
  }
}

// Runs one call through all stages in a fixed order: each fills the queues the next one reads. The
// call that carries the end mark still processes its own frames.
void VoiceEngine::processBlock(const EngineBlockRecord& block, const EngineBlockCallback* callback) {
  ENGINE_CHECK(block.outputs != nullptr && block.frames != nullptr, "engine block without its lists");
  BufferList& output = *block.outputs;
  // Done before the ended_ test, so calls after the end return an empty list without an end mark.
  releaseBuffers(output);
  output.endOfStream = false;
  if (ended_) return;  // nothing until reset
  TensorList& frames = *block.frames;
  const bool end = frames.endOfStream;
  framesIn_ += static_cast<std::int64_t>(frames.size());

  TensorList& decoded = nodes_.tailNode->decode(frames, framePeriod_, sampleRate_);
  const std::vector<std::uint8_t>& valid = nodes_.tailNode->validFrames();
  const int f0Index = nodes_.tailNode->f0Index();
  // f0 is taken from the decoded frames, before the pre layer maps them to other values.
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    f0Queue_.push_back(F0Entry{tensorValues(decoded[i])[f0Index], valid[i] != 0});
  }
  TensorList* mapped = &decoded;
  if (nodes_.preLayer != nullptr) {
    nodes_.preLayer->process(preOutput_, decoded);
    mapped = &preOutput_;
  }
  // Queued only when the stage runs, since nothing else would take these frames out and the queue
  // would keep growing.
  if (runStage_) {
    for (std::size_t i = 0; i < mapped->size(); ++i) queueFrame(conditionQueue_, (*mapped)[i]);
  }

  renderExcitation(*mapped, end);
  // One noise block per incoming parameter frame, however many frames the layers gave this call.
  // Blocks ahead of their features wait in noiseQueue_.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    PooledBuffer noise = acquireBuffer(*framePool_);
    for (float& v : *noise) v = noise_.normal() * gainB_;
    noiseQueue_.push_back(std::move(noise));
  }

  const int streams = nodes_.extraStream != nullptr ? 3 : 2;
  TensorList* outputs[3] = {&merged_[0], &merged_[1], &merged_[2]};
  nodes_.bandMerge->mergeBands(outputs, *mapped);
  for (int s = 0; s < streams; ++s) queueFeatures(paths_[s], merged_[s]);

  // The primary path reads the source blocks as reader 0 and the extra path as reader 1, while the
  // secondary path filters the noise.
  pushStream(paths_[0], 0, end);
  pushStream(paths_[1], -1, end);
  if (streams == 3) pushStream(paths_[2], 1, end);

  mixAndEmit(output, callback, end);
  // Trimmed last, once the paths and the mix have moved their cursors for this call.
  frameQueue_.trimConsumed();
  if (end) {
    ended_ = true;
    output.endOfStream = true;
  }
}

}  // namespace morvanta
