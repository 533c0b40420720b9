#include "app/PredefinedVoiceLibrary.h"

namespace morvanta {

std::unique_ptr<VoiceMapStateNode> loadPredefinedVoiceLibrary() { return std::make_unique<VoiceMapStateNode>(); }

}  // namespace morvanta
