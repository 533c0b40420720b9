/*
 * Changes voice sources so that an event is posted only for a real change, and picks display
 * colours from a fixed palette.
 */
#include "processor/VoiceSourceNode.h"

#include <array>

#include "processor/ModelChangeEvents.h"
#include "runtime/EventBus.h"

namespace morvanta {
namespace {

constexpr std::array<juce::uint32, 12> palette{0xff7db235, 0xff4794cb, 0xffd14f5b, 0xffd6bc43, 0xff3bb26c, 0xff9153d4,
                                               0xffb853b3, 0xffc2a153, 0xff6959d4, 0xffc27455, 0xff5478c7, 0xff3eb2a8};

}  // namespace

VoiceSourceNode::VoiceSourceNode(const VoiceSourceNode& other)
    : ModelNode(), name(other.name), tag(other.tag), colour(other.colour), enabled(other.enabled) {}

void setSourceName(VoiceSourceNode& source, const juce::String& name) {
  if (source.name == name) return;
  source.name = name;
  // Posted after the store, so a listener that reads the source finds the new name.
  postEvent(source, std::make_unique<SourceRenamedEvent>(), false);
}

void setSourceEnabled(VoiceSourceNode& source, bool enabled) {
  if (source.enabled == enabled) return;
  source.enabled = enabled;
  postEvent(source, std::make_unique<SourceEnabledChangedEvent>(), false);
}

juce::uint32 pickLeastUsedColour(std::span<const std::unique_ptr<VoiceSourceNode>> sources) {
  std::array<int, palette.size()> uses{};
  for (const auto& source : sources)
    for (std::size_t i = 0; i < palette.size(); ++i)
      if (source != nullptr && source->colour == palette[i]) ++uses[i];
  std::size_t best = 0;
  // The strict comparison keeps the earlier entry on a tie. With one source in palette[0] the
  // counts are 1, 0, 0 and so on, so best moves to 1 and stays there; with no sources it stays 0.
  for (std::size_t i = 1; i < palette.size(); ++i)
    if (uses[i] < uses[best]) best = i;
  return palette[best];
}

std::span<const juce::uint32> sourcePalette() { return palette; }

}  // namespace morvanta
