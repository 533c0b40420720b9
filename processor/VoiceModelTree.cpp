/*
 * Checks that a module tree has the shape voice processing needs, and that the stages made from it
 * really produce output. checkVoiceModelTree turns a fitting tree into a stage source, which
 * verifyVoiceStages can then try out under each latency setting. Both stop at the first failure
 * and write its cause to `reason`, which stays untouched on success.
 */
#include "processor/VoiceModelTree.h"

#include "engine/modules/GroupNode.h"
#include "engine/ops/VoiceModelNode.h"
#include "engine/voice/EngineHostNode.h"
#include "processor/BackgroundWorker.h"
#include "processor/ModelVoiceStages.h"

namespace morvanta {

std::unique_ptr<VoiceStageSource> checkVoiceModelTree(GraphNode& root, ParameterStore& store, juce::String& reason) {
  (void)store;
  if (dynamic_cast<GroupNode*>(&root) == nullptr) {
    reason = "the root node is not a group";
    return nullptr;
  }
  // Has to come before the child accesses below, which take for granted that indices 0 to 2 exist.
  // Further children are accepted and ignored.
  if (root.childCount() < 3) {
    reason = "the root has " + juce::String(static_cast<int>(root.childCount())) +
             " children; the two engine hosts and the voice model are needed";
    return nullptr;
  }
  auto* longHost = dynamic_cast<EngineHostNode*>(root.child(0));
  auto* shortHost = dynamic_cast<EngineHostNode*>(root.child(1));
  const auto* model = dynamic_cast<const VoiceModelNode*>(root.child(2));
  if (longHost == nullptr) {
    reason = "child 0 is not an engine host";
    return nullptr;
  }
  if (shortHost == nullptr) {
    reason = "child 1 is not an engine host";
    return nullptr;
  }
  if (model == nullptr) {
    reason = "child 2 is not a voice model";
    return nullptr;
  }
  return std::make_unique<ModelVoiceStageSource>(*model, *longHost, *shortHost, root.context());
}

bool verifyVoiceStages(VoiceStageSource& source, juce::String& reason) {
  juce::StringArray options = latencyOptionTexts();
  // The bound is inclusive on purpose: with four option texts there are five passes, the last one
  // with realtime off and an empty option.
  for (int i = 0; i <= options.size(); ++i) {
    const bool realtime = i < options.size();
    const ChainOptions chain = chainOptionsFor(realtime ? options[i] : juce::String(), realtime, false, 48000.0);
    const juce::String label = realtime ? options[i] : juce::String("realtime latency off");
    juce::String why;
    std::unique_ptr<VoiceChainStage> stage = source.makeVoiceStage(chain, why);
    if (stage == nullptr) {
      reason = label + ": " + (why.isNotEmpty() ? why : juce::String("no synthesis stream"));
      return false;
    }
    int count = 0;
    int first = 0;
    // A stage that can be built may still yield nothing, so each one is run as well.
    if (!primeVoiceStage(*stage, count, first)) {
      reason = label + ": the engine produced no output";
      return false;
    }
  }
  return true;
}

}  // namespace morvanta
