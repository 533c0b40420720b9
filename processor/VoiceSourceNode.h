#pragma once

// Voice sources are the timbres placed on the voice map: a PointSourceNode is
// one analysed sample, a SampleSetNode a set of samples taken along one
// recording. Both are children (list 0) of the VoiceMapStateNode, which owns
// them; the points of a set are children of the set.
//
// Fields are read and written directly by their owners; the setters below
// (and setSourceSelected in MapSelection.h) compare, store and post the
// matching change event.

#include <juce_core/juce_core.h>

#include <memory>
#include <span>

#include "runtime/ModelNode.h"

namespace morvanta {

class VoiceSourceNode : public ModelNode {
 public:
  VoiceSourceNode() = default;

  juce::String name;        // shown name ("name")
  int tag = 0;              // kept and copied with the source
  juce::uint32 colour = 0;  // ARGB display colour ("color")
  bool enabled = true;      // whether the source takes part ("enabled")
  bool selected = false;    // selection on the map; change it with setSourceSelected
  bool marked = false;      // drawn lighter on the map; not saved
  bool bubble = false;      // the map shows its bubble at the first source that has it; not saved

 protected:
  // Copies name, tag, colour and enabled; the copy is unselected, unmarked,
  // without bubble and without parent.
  VoiceSourceNode(const VoiceSourceNode& other);
};

// Store the value and post SourceRenamedEvent / SourceEnabledChangedEvent for
// the source; an unchanged value does nothing.
void setSourceName(VoiceSourceNode& source, const juce::String& name);
void setSourceEnabled(VoiceSourceNode& source, bool enabled);

// The colour for a new source: the palette colour that the given sources use
// least (exact matches only), the earlier palette entry on a tie.
juce::uint32 pickLeastUsedColour(std::span<const std::unique_ptr<VoiceSourceNode>> sources);

// The twelve palette colours, in order.
std::span<const juce::uint32> sourcePalette();

}  // namespace morvanta
