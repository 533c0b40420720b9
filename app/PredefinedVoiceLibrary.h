#pragma once

#include <memory>

#include "processor/VoiceMapStateNode.h"

namespace morvanta {

// Builds the library of predefined voices that the settings store owns for
// the whole run (made once, when the store is made). Until the application
// embeds the voice data, the library is empty.
std::unique_ptr<VoiceMapStateNode> loadPredefinedVoiceLibrary();

}  // namespace morvanta
