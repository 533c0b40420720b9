/*
 * Builds a chain's voice stage and runs it. makeVoiceStage joins a synthesis stream for the chosen
 * variants with a cloned engine host; process then turns samples into frames, frames into blocks
 * and blocks into output samples. Two callbacks set on the stream supply its conditioning and show
 * the pitch records to the worker. Both depend on pointers that attachWorker sets: before that
 * call the pitches pass unchanged.
 */
#include "processor/ModelVoiceStages.h"

#include <array>
#include <cmath>

#include "engine/modules/TensorList.h"
#include "engine/ops/VoiceModelNode.h"
#include "engine/ops/VoiceSynthesisStream.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/EngineHostNode.h"
#include "engine/voice/ScalarEncoder.h"
#include "processor/TimbreExchange.h"

namespace morvanta {
namespace {

// condition() indexes an array of TimbreExchange::kSize up to kVoiceVectorSize, so a larger vector
// would read past its end.
static_assert(TimbreExchange::kSize == kVoiceVectorSize, "the timbre is one conditioning vector");

class ModelVoiceStage final : public VoiceChainStage {
 public:
  // The callbacks capture this and record_ points at members, so the stage must stay at one
  // address; makeVoiceStage keeps it on the heap. The stream must not be null.
  ModelVoiceStage(std::unique_ptr<VoiceSynthesisStream> stream, std::unique_ptr<GraphNode> hostNode,
                  ComputeBackend* backend)
      : stream_(std::move(stream)), hostNode_(std::move(hostNode)), backend_(backend) {
    host_ = dynamic_cast<EngineHostNode*>(hostNode_.get());
    record_.outputs = &blocks_;
    record_.frames = &frames_;
    stream_->setConditioningCallback([this](TensorList& list, int count) { condition(list, count); });
    stream_->setPitchCallback([this](PitchFrame* records, int count, bool) { notePitches(records, count); });
  }

  // To be checked before process(), which uses host_ without a test.
  bool usable() const { return host_ != nullptr && stream_->valid(); }

  void attachWorker(BackgroundWorker& worker) override {
    worker_ = &worker;
    timbre_ = worker.timbre();
  }

  void process(const float* samples, int count, std::vector<float>& output) override {
    stream_->process(frames_, samples, count, false);
    host_->process(record_);
    for (auto& block : blocks_.buffers) {
      // Samples are appended, so what the caller already has in output stays. A NaN or infinity
      // becomes 0 and does not reach later processing.
      for (float v : *block) output.push_back(std::isfinite(v) ? v : 0.0f);
    }
    // Comes after the copy, since the blocks' samples are still read above; blocks_ is then filled
    // again by the next call through record_.
    releaseBuffers(blocks_);
  }

 private:
  void condition(TensorList& list, int count) {
    if (timbre_ != nullptr) timbre_->read(values_);
    resizeTensorList(list, backend_, count, kVoiceVectorSize);
    for (auto& t : list.tensors)
      for (int i = 0; i < kVoiceVectorSize; ++i) t->set(i, values_[static_cast<std::size_t>(i)]);
  }

  void notePitches(PitchFrame* records, int count) {
    if (worker_ == nullptr) return;
    for (int i = 0; i < count; ++i) {
      // The flag goes through a local bool and is written back, so that a worker that changes it
      // changes the record as well.
      bool logarithmic = records[i].logarithmic != 0;
      worker_->notePitchFrame(records[i].value, logarithmic, records[i].voiced != 0);
      records[i].logarithmic = logarithmic ? 1 : 0;
    }
  }

  std::unique_ptr<VoiceSynthesisStream> stream_;
  std::unique_ptr<GraphNode> hostNode_;
  EngineHostNode* host_ = nullptr;
  ComputeBackend* backend_;
  BackgroundWorker* worker_ = nullptr;
  const TimbreExchange* timbre_ = nullptr;
  std::array<float, TimbreExchange::kSize> values_{};
  TensorList frames_;
  BufferList blocks_;
  EngineBlockRecord record_;
};

}  // namespace

ModelVoiceStageSource::ModelVoiceStageSource(const VoiceModelNode& model, EngineHostNode& longHost,
                                             EngineHostNode& shortHost, ComputeBackend* backend)
    : model_(model), hosts_{&longHost, &shortHost}, backend_(backend) {}

std::unique_ptr<VoiceChainStage> ModelVoiceStageSource::makeVoiceStage(const ChainOptions& options,
                                                                       juce::String& reason) {
  VoiceModelInterface::SynthesisOptions variants;
  variants.pitchVariant = options.pitchVariant;
  variants.encoderVariant = options.encoderVariant;
  variants.synthesizer = options.synthesizerIndex;
  std::unique_ptr<VoiceSynthesisStream> stream = model_.createSynthesisStream(&variants);
  if (stream == nullptr || !stream->valid()) {
    reason = "the voice model has no synthesis stream for " + options.option;
    return nullptr;
  }
  // Child 0 is preferred; a copy that cannot be made falls back to child 1.
  std::unique_ptr<GraphNode> host;
  if (options.engineChild == 0) host = hosts_[0]->clone(nullptr);
  // Also the direct path for every engineChild other than 0, where the first clone is skipped.
  if (host == nullptr) host = hosts_[1]->clone(nullptr);
  // The cast of a null pointer is null, so this catches a failed clone as well as a node of
  // another type.
  if (dynamic_cast<EngineHostNode*>(host.get()) == nullptr) {
    reason = "the engine host cannot be copied";
    return nullptr;
  }
  auto stage = std::make_unique<ModelVoiceStage>(std::move(stream), std::move(host), backend_);
  if (!stage->usable()) {
    reason = "the engine host cannot be copied";
    return nullptr;
  }
  return stage;
}

}  // namespace morvanta
