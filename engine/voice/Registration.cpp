#include "engine/voice/Registration.h"

#include "engine/ops/NodeRegistry.h"
#include "engine/voice/GlottalParamsNode.h"

namespace morvanta {

void registerSynthesisNodeFactories(NodeRegistry& registry) { registerGlottalParamsFactory(registry); }

}  // namespace morvanta
