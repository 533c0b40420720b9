#pragma once

// The voice stages a loaded model gives the worker: the voice model's
// synthesis stream (with the option's pitch, encoder and synthesiser
// variants) feeding a clone of one of the model's two engine hosts. The
// stream's conditioning is the timbre the processor publishes (zeros, the
// neutral voice, until a worker with a timbre exchange runs the stage), and
// its pitch records pass through the worker's pitch callback.

#include <memory>

#include "processor/BackgroundWorker.h"
#include "processor/ChainOptions.h"

namespace morvanta {

class ComputeBackend;
class EngineHostNode;
class VoiceModelNode;

class ModelVoiceStageSource final : public VoiceStageSource {
 public:
  // The nodes stay owned by the model tree, which must outlive every stage.
  ModelVoiceStageSource(const VoiceModelNode& model, EngineHostNode& longHost, EngineHostNode& shortHost,
                        ComputeBackend* backend);
  std::unique_ptr<VoiceChainStage> makeVoiceStage(const ChainOptions& options, juce::String& reason) override;
  const VoiceModelNode* voiceModel() const override { return &model_; }

 private:
  const VoiceModelNode& model_;
  EngineHostNode* hosts_[2];
  ComputeBackend* backend_;
};

}  // namespace morvanta
