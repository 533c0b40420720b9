#pragma once

#include <functional>

#include "runtime/ModelListener.h"

namespace morvanta {

class VoiceDocument;
class VoiceMapModel;

// Keeps the voice map model in step with the document's sources, from the
// document's change events (the owner forwards them from its ModelListener):
//  - VoiceMapReplacedEvent and SourceAddedEvent rebuild the map's items;
//  - SourceRemovedEvent drops the item of the source at its index while that
//    source is still listed (an index that addresses none only re-lays out);
//  - ProbeChangedEvent restarts the map's refinement countdown;
//  - RealtimeSetupChangedEvent on the document itself calls the
//    realtime-setup handler (the processor rebuilds its chain there).
// Events for other nodes (below a source, a waypoint) or for other roots are
// ignored.
class MapSourceFollower {
 public:
  MapSourceFollower(const VoiceDocument& document, VoiceMapModel& map);

  void handleModelEvent(const ModelPath& path, const ModelChangeEvent& event);

  void setRealtimeSetupHandler(std::function<void()> handler) { onRealtimeSetupChanged_ = std::move(handler); }

 private:
  void handleMapStateEvent(const ModelChangeEvent& event);

  const VoiceDocument& document_;
  VoiceMapModel& map_;
  std::function<void()> onRealtimeSetupChanged_;
};

}  // namespace morvanta
