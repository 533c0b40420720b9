/*
 * Calls the register function of each node group on the same registry, so that the caller needs
 * one call; a further group joins by adding its call to this list.
 */
#include "engine/voice/Registration.h"

#include "engine/ops/NodeRegistry.h"
#include "engine/voice/FirFilterNode.h"
#include "engine/voice/GlottalParamsNode.h"
#include "engine/voice/PoleZeroFilterNode.h"
#include "engine/voice/StreamNodeFactories.h"
#include "engine/voice/VoiceEngineFactories.h"

namespace morvanta {

void registerSynthesisNodeFactories(NodeRegistry& registry) {
  registerStreamNodeFactories(registry);
  registerPoleZeroFilterNode(registry);
  registerFirFilterNode(registry);
  registerGlottalParamsFactory(registry);
  registerVoiceEngineNodeFactories(registry);
}

}  // namespace morvanta
