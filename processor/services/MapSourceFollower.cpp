#include "processor/services/MapSourceFollower.h"

#include "processor/ModelChangeEvents.h"
#include "processor/VoiceDocument.h"
#include "ui/voicemap/VoiceMapModel.h"

namespace morvanta {

MapSourceFollower::MapSourceFollower(const VoiceDocument& document, VoiceMapModel& map)
    : document_(document), map_(map) {}

void MapSourceFollower::handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) {
  if (path.rootId() != document_.id() || path.indices.size() != path.lists.size()) return;
  const std::size_t levels = path.indices.size() - 1;  // below the root
  if (levels == 0) {
    if (dynamic_cast<const RealtimeSetupChangedEvent*>(&event) != nullptr && onRealtimeSetupChanged_)
      onRealtimeSetupChanged_();
    return;
  }
  // The map state is the document's child 0 in list 0; only events for the
  // state itself count, not for the sources and waypoints below it.
  if (levels == 1 && path.indices[0] == 0 && path.lists[0] == 0) handleMapStateEvent(event);
}

void MapSourceFollower::handleMapStateEvent(const ModelChangeEvent& event) {
  if (dynamic_cast<const VoiceMapReplacedEvent*>(&event) != nullptr ||
      dynamic_cast<const SourceAddedEvent*>(&event) != nullptr) {
    map_.sourcesChanged();
  } else if (const auto* removed = dynamic_cast<const SourceRemovedEvent*>(&event)) {
    map_.sourceAboutToBeRemoved(removed->index);
  } else if (dynamic_cast<const ProbeChangedEvent*>(&event) != nullptr) {
    map_.probeChanged();
  }
}

}  // namespace morvanta
