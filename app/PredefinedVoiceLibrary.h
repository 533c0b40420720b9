#pragma once

#include <memory>

#include "processor/VoiceMapStateNode.h"

namespace morvanta {

// Builds the library of predefined voices that the settings store owns for
// the whole run (made once, when the store is made), from the voice block
// compiled into the application (processor/PredefinedVoices.h). While that
// block is empty, so is the library.
std::unique_ptr<VoiceMapStateNode> loadPredefinedVoiceLibrary();

}  // namespace morvanta
