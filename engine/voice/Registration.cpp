#include "engine/voice/Registration.h"

#include "engine/ops/NodeRegistry.h"
#include "engine/voice/GlottalParamsNode.h"
#include "engine/voice/VoiceEngineFactories.h"

namespace morvanta {

void registerSynthesisNodeFactories(NodeRegistry& registry) {
  registerGlottalParamsFactory(registry);
  registerVoiceEngineNodeFactories(registry);
}

}  // namespace morvanta
