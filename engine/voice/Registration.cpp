#include "engine/voice/Registration.h"

#include "engine/ops/NodeRegistry.h"
#include "engine/voice/VoiceEngineFactories.h"

namespace morvanta {

void registerSynthesisNodeFactories(NodeRegistry& registry) {
  registerVoiceEngineNodeFactories(registry);
}

}  // namespace morvanta
