/*
 * Copies the compiled-in voice block into a MemoryBlock and passes it to loadPredefinedVoices(),
 * whose result the caller then owns.
 */
#include "app/PredefinedVoiceLibrary.h"

#include "PredefinedVoiceData.h"
#include "processor/PredefinedVoices.h"

namespace morvanta {

std::unique_ptr<VoiceMapStateNode> loadPredefinedVoiceLibrary() {
  const juce::MemoryBlock block(PredefinedVoiceData::predefined_bin,
                                static_cast<std::size_t>(PredefinedVoiceData::predefined_binSize));
  return loadPredefinedVoices(block);
}

}  // namespace morvanta
