/*
 * Owns the voice map's sources and waypoints, steps the selection through the waypoints by number
 * rather than list position, and ties the probe to two processor parameters. The probe's position
 * lives in those parameters alone, while its radius is a field here. Writing the position
 * therefore goes out through the parameters and comes back through parameterValueChanged, which
 * posts the same event as a change made by the host.
 */
#include "processor/VoiceMapStateNode.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "processor/MapGeometry.h"
#include "processor/MapSelection.h"
#include "processor/ModelChangeEvents.h"
#include "processor/OwnedChildren.h"
#include "runtime/EventBus.h"

namespace morvanta {

VoiceMapStateNode::VoiceMapStateNode() : transform(std::make_unique<MapTransform>()) {}

VoiceMapStateNode::~VoiceMapStateNode() {
  // The parameters are not owned and may live on, so the listener has to go first; a later change
  // would otherwise call into a destroyed object.
  attachProbeParameters(nullptr, nullptr);
  transform.reset();
  destroyLastFirst(waypoints_);
  destroyLastFirst(sources_);
}

int VoiceMapStateNode::indexOfChild(const ModelNode* child) const {
  // The index alone is ambiguous, since a source and a waypoint can both be at 0; listOfChild
  // tells them apart.
  const int source = indexIn(sources_, child);
  return source >= 0 ? source : indexIn(waypoints_, child);
}

int VoiceMapStateNode::listOfChild(const ModelNode* child) const {
  if (indexIn(sources_, child) >= 0) return 0;
  if (indexIn(waypoints_, child) >= 0) return 1;
  return -1;
}

ModelNode* VoiceMapStateNode::getChild(int index, int list) const {
  return list == 0 ? childAt(sources_, index) : nullptr;
}

void VoiceMapStateNode::addSource(std::unique_ptr<VoiceSourceNode> source) {
  if (source == nullptr) return;
  adoptSourceSilently(std::move(source));
  postEvent(*this, std::make_unique<SourceAddedEvent>(), false);
}

void VoiceMapStateNode::adoptSourceSilently(std::unique_ptr<VoiceSourceNode> source) {
  if (source == nullptr) return;
  source->setParent(this);
  sources_.push_back(std::move(source));
}

void VoiceMapStateNode::adoptWaypointSilently(std::unique_ptr<WaypointNode> waypoint) {
  if (waypoint == nullptr) return;
  waypoint->setParent(this);
  waypoints_.push_back(std::move(waypoint));
}

void VoiceMapStateNode::removeSource(int index) {
  postEvent(*this, std::make_unique<SourceRemovedEvent>(index), false);
  if (childAt(sources_, index) == nullptr) return;
  sources_.erase(sources_.begin() + index);
}

void VoiceMapStateNode::addWaypoint(std::unique_ptr<WaypointNode> waypoint) {
  if (waypoint == nullptr) return;
  // With 1, 2 and 3 listed the new waypoint becomes 4; in an empty list it becomes 1. Numbers
  // already given are kept, even if they leave a gap.
  if (waypoint->number < 0) {
    int largest = 0;
    for (const auto& w : waypoints_) largest = std::max(largest, w->number);
    waypoint->number = std::max(1, largest + 1);
    postEvent(*waypoint, std::make_unique<WaypointNumberChangedEvent>(), false);  // not adopted yet: reaches nobody
  }
  waypoint->setParent(this);
  waypoints_.push_back(std::move(waypoint));
  postEvent(*this, std::make_unique<WaypointAddedEvent>(), false);
}

void VoiceMapStateNode::removeWaypoint(int index) {
  const WaypointNode* removed = childAt(waypoints_, index);
  if (removed == nullptr) return;
  // Read now, because the erase below deletes the waypoint.
  const int number = removed->number;
  postEvent(*this, std::make_unique<WaypointRemovedEvent>(index), false);
  waypoints_.erase(waypoints_.begin() + index);
  // Removing 2 from 1, 2, 3, 4 turns 3 into 2 and 4 into 3. The loop follows list order, so if 4
  // is listed before 3, a listener called in between sees two waypoints numbered 3.
  for (std::size_t i = 0; i < waypoints_.size(); ++i) {
    WaypointNode& w = *waypoints_[i];
    if (w.number < number) continue;
    --w.number;
    postEvent(w, std::make_unique<WaypointNumberChangedEvent>(), false);
  }
}

namespace {

// The waypoint whose number `accepts` and is best by `better` (the first in
// list order on a tie), or null.
template <typename Accept, typename Better>
WaypointNode* pickWaypoint(const std::vector<std::unique_ptr<WaypointNode>>& waypoints, Accept accepts, Better better) {
  WaypointNode* best = nullptr;
  for (const auto& w : waypoints)
    if (accepts(w->number) && (best == nullptr || better(w->number, best->number))) best = w.get();
  return best;
}

// The waiting numbers of a running reroute lie below this bound too, so they count as ordered.
bool isOrdered(int number) { return number < unorderedWaypointNumber; }

}  // namespace

int VoiceMapStateNode::deselectCurrentWaypoint() {
  for (const auto& w : waypoints_)
    if (w->selected) {
      const int number = w->number;
      setWaypointSelected(*w, false);
      return number;
    }
  return 0;
}

WaypointNode* VoiceMapStateNode::selectAlone(WaypointNode* waypoint) {
  for (std::size_t i = 0; i < waypoints_.size(); ++i) setWaypointSelected(*waypoints_[i], false);
  if (waypoint != nullptr) setWaypointSelected(*waypoint, true);
  return waypoint;
}

// With 1, 2, 3 and 2 selected this picks 3; with 3 selected nothing is higher, so it falls through
// to the lowest, 1. The result is null when no waypoint has an ordered number.
WaypointNode* VoiceMapStateNode::selectNextWaypoint() {
  if (waypoints_.empty()) return nullptr;
  const int current = deselectCurrentWaypoint();
  if (current != 0) {
    const auto after = [current](int n) { return n > current && isOrdered(n); };
    if (WaypointNode* next = pickWaypoint(waypoints_, after, std::less<>())) {
      setWaypointSelected(*next, true);
      return next;
    }
  }
  return selectAlone(pickWaypoint(waypoints_, isOrdered, std::less<>()));  // the lowest
}

WaypointNode* VoiceMapStateNode::selectPreviousWaypoint() {
  if (waypoints_.empty()) return nullptr;
  const int current = deselectCurrentWaypoint();
  if (current == 0) return selectAlone(pickWaypoint(waypoints_, isOrdered, std::less<>()));  // the lowest
  // The lower bound keeps unnumbered waypoints, whose number is negative, out of the search.
  const auto before = [current](int n) { return n < current && n > 0; };
  if (WaypointNode* previous = pickWaypoint(waypoints_, before, std::greater<>())) {
    setWaypointSelected(*previous, true);
    return previous;
  }
  const auto numbered = [](int n) { return n > 0; };
  return selectAlone(pickWaypoint(waypoints_, numbered, std::greater<>()));  // the highest
}

void VoiceMapStateNode::attachProbeParameters(juce::AudioProcessorParameter* x, juce::AudioProcessorParameter* y) {
  if (probeX_ != nullptr) probeX_->removeListener(this);
  if (probeY_ != nullptr) probeY_->removeListener(this);
  probeX_ = x;
  probeY_ = y;
  if (probeX_ != nullptr) probeX_->addListener(this);
  if (probeY_ != nullptr && probeY_ != probeX_) probeY_->addListener(this);
}

juce::Point<double> VoiceMapStateNode::probePosition() const {
  if (probeX_ == nullptr || probeY_ == nullptr) return {};
  return mapgeometry::clampToMap(
      {mapgeometry::mapFromNormalised(probeX_->getValue()), mapgeometry::mapFromNormalised(probeY_->getValue())});
}

void VoiceMapStateNode::setProbeParameters(double x, double y) {
  if (probeX_ != nullptr) probeX_->setValueNotifyingHost(mapgeometry::normalisedFromMap(x));
  if (probeY_ != nullptr) probeY_->setValueNotifyingHost(mapgeometry::normalisedFromMap(y));
}

void VoiceMapStateNode::setProbePosition(double x, double y, double radius) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius)) return;
  // Each attached parameter calls back into this node when set, so listeners may first get events
  // with the new x but the old y, or with the old radius. The event at the end is the one that
  // finds all three values in place.
  setProbeParameters(x, y);
  probeRadius = mapgeometry::clampProbeRadius(radius);
  postEvent(*this, std::make_unique<ProbeChangedEvent>(), false);
}

void VoiceMapStateNode::setProbeFromCanvasPoint(int canvasX, int canvasY, double radius) {
  if (!std::isfinite(radius)) return;
  using namespace mapgeometry;
  const int cx = std::clamp(canvasX, 0, canvasWidth);
  const int cy = std::clamp(canvasY, 0, canvasHeight);
  const double u = (cx - canvasWidth / 2) / canvasUnitsPerMapUnit;
  // Canvas y grows downwards and map y upwards, hence the swapped order. The canvas centre (430,
  // 280) gives (0, 0).
  const double v = (canvasHeight / 2 - cy) / canvasUnitsPerMapUnit;
  // The canvas shows the map point p at p * s(p): find the point whose scaled
  // image is (u, v) by fixed-point iteration from the current scale.
  double s = probeDisplayScale();
  // Each round takes the map point that the present scale implies and reads the scale there.
  // Starting from the current probe's scale puts the first guess close during a drag, and the
  // fixed count bounds the work without a convergence test. The divisions need edgeScale to stay
  // above zero.
  for (int i = 0; i < 10; ++i) s = edgeScale(u / s, v / s);
  setProbeParameters(u / s, v / s);
  probeRadius = clampProbeRadius(radius);
  postEvent(*this, std::make_unique<ProbeChangedEvent>(), false);
}

double VoiceMapStateNode::probeDisplayScale() const {
  const auto p = probePosition();
  return mapgeometry::edgeScale(p.x, p.y);
}

void VoiceMapStateNode::notifyProbeChanged() {
  // The last argument asks for asynchronous delivery. It is also true when no message manager
  // exists, since the check then answers false.
  postEvent(*this, std::make_unique<ProbeChangedEvent>(), !juce::MessageManager::existsAndIsCurrentThread());
}

// The passed value is not needed, because probePosition reads both parameters afresh.
void VoiceMapStateNode::parameterValueChanged(int, float) { notifyProbeChanged(); }

void VoiceMapStateNode::parameterGestureChanged(int, bool) {}

}  // namespace morvanta
