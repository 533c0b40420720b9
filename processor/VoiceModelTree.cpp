#include "processor/VoiceModelTree.h"

#include "engine/modules/GroupNode.h"
#include "processor/BackgroundWorker.h"

namespace morvanta {

std::unique_ptr<VoiceStageSource> checkVoiceModelTree(GraphNode& root, ParameterStore& store, juce::String& reason) {
  (void)store;
  if (dynamic_cast<GroupNode*>(&root) == nullptr) {
    reason = "the root node is not a group";
    return nullptr;
  }
  if (root.childCount() < 3) {
    reason = "the root has " + juce::String(static_cast<int>(root.childCount())) +
             " children; the two engine hosts and the voice model are needed";
    return nullptr;
  }
  // The engine host and voice model node types are not part of this build
  // yet, so no tree can provide them.
  reason = "child 0 is not an engine host";
  return nullptr;
}

bool verifyVoiceStages(VoiceStageSource& source, juce::String& reason) {
  juce::StringArray options = latencyOptionTexts();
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
    if (!primeVoiceStage(*stage, count, first)) {
      reason = label + ": the engine produced no output";
      return false;
    }
  }
  return true;
}

}  // namespace morvanta
