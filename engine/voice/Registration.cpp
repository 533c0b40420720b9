#include "engine/voice/Registration.h"

#include "engine/ops/NodeRegistry.h"

namespace morvanta {

void registerSynthesisNodeFactories(NodeRegistry& registry) { (void)registry; }

}  // namespace morvanta
