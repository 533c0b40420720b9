#pragma once

// The shape a model tree must have for the processor: a GroupNode root with
// the two engine hosts at children 0 and 1 and the voice model at child 2
// (further children are ignored); and every latency option must give a
// voice stage whose engine answers within its priming cap.

#include <juce_core/juce_core.h>

#include <memory>

#include "processor/ChainOptions.h"

namespace morvanta {

class GraphNode;
class ParameterStore;

// The tree check that loadModelFiles runs for the processor.
std::unique_ptr<VoiceStageSource> checkVoiceModelTree(GraphNode& root, ParameterStore& store, juce::String& reason);

// Makes and primes a stage for every latency option and for realtime latency
// off; false with `reason` ("Lower Latency: the engine produced no output")
// when one fails.
bool verifyVoiceStages(VoiceStageSource& source, juce::String& reason);

}  // namespace morvanta
