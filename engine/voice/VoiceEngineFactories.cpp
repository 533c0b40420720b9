/*
 * Ties each voice engine node key to the function that builds its node from a parameter block.
 * registerVoiceEngineNodeFactories wraps each make function with contextFactory, handing it the
 * registry, and registers the result under its key. Only makeAuxiliaryNode is written out here,
 * since that node has no parameters to decode.
 */
#include "engine/voice/VoiceEngineFactories.h"

#include "engine/modules/AuxiliaryNode.h"
#include "engine/ops/NodeKeys.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/voice/AnalysisFrontNode.h"
#include "engine/voice/BandMergeNode.h"
#include "engine/voice/ConcatConditionedNode.h"
#include "engine/voice/EmbeddedEngineNode.h"
#include "engine/voice/VoiceEngineNode.h"
#include "engine/voice/VoiceEngineTailNode.h"

namespace morvanta {
namespace {

// A data node without fields: an empty parameter block, any children.
std::unique_ptr<GraphNode> makeAuxiliaryNode(ComputeBackend* context, const std::uint32_t*, int length,
                                             std::vector<std::uint8_t>) {
  // A block with data in it belongs to some other layout, so it is refused with null instead of
  // being ignored.
  if (length != 0) return nullptr;
  return std::make_unique<AuxiliaryNode>(context);
}

}  // namespace

void registerVoiceEngineNodeFactories(NodeRegistry& registry) {
  const auto add = [&registry](std::string_view key, ContextNodeFactory make) {
    registerNodeFactory(registry, key, contextFactory(registry, make));
  };
  add(keys::kAnalysisFrontNode, makeAnalysisFrontNode);
  add(keys::kConcatConditionedNode, makeConcatConditionedNode);
  add(keys::kAuxiliaryNode, makeAuxiliaryNode);
  add(keys::kVoiceEngineTailNode, makeVoiceEngineTailNode);
  add(keys::kBandMergeNode, makeBandMergeNode);
  add(keys::kVoiceEngineNode, makeVoiceEngineNode);
  add(keys::kEmbeddedEngineNode, makeEmbeddedEngineNode);
}

}  // namespace morvanta
