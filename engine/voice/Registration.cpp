#include "engine/voice/Registration.h"

#include "engine/ops/NodeRegistry.h"
#include "engine/voice/FirFilterNode.h"
#include "engine/voice/PoleZeroFilterNode.h"
#include "engine/voice/StreamNodeFactories.h"

namespace morvanta {

void registerSynthesisNodeFactories(NodeRegistry& registry) {
  registerStreamNodeFactories(registry);
  registerPoleZeroFilterNode(registry);
  registerFirFilterNode(registry);
}

}  // namespace morvanta
