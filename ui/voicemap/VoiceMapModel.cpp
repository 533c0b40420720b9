/*
 * Keeps the map's items in step with the state's sources and drives their layout, mixing and
 * drawing from a timer. A change of sources withdraws the published scene, rebuilds items and
 * entries and restarts the layout. Ticks then run layout passes until the change measure has
 * settled, followed by a limited number of mixing rounds, after which they do nothing.
 */
#include "ui/voicemap/VoiceMapModel.h"

#include "processor/SampleSetNode.h"
#include "processor/VoiceMapStateNode.h"
#include "ui/voicemap/LayoutStatistics.h"

namespace morvanta {
namespace {

// The change measure that still counts as settled.
constexpr double settledMovement = static_cast<double>(1e-7f);

}  // namespace

VoiceMapModel::VoiceMapModel(VoiceMapStateNode& state)
    : state_(state), renderThread_(std::make_unique<MapRenderThread>()) {
  buildItems();
  runStatistics();
  startTimer(tickMs);
}

VoiceMapModel::~VoiceMapModel() {
  stopTimer();
  renderThread_.reset();  // stops the thread before the items it has drawn go
}

void VoiceMapModel::buildItems(const VoiceSourceNode* leaveOut) {
  entries_.clear();
  items_.clear();
  for (const auto& source : state_.sources()) {
    if (source.get() == leaveOut) continue;
    if (const auto* set = dynamic_cast<const SampleSetNode*>(source.get()))
      items_.push_back(std::make_unique<TrajectoryItem>(*set));
    else if (const auto* point = dynamic_cast<const PointSourceNode*>(source.get()))
      items_.push_back(std::make_unique<PointItem>(*point));
  }
  entries_ = buildMapEntries(items_);
}

void VoiceMapModel::runStatistics() {
  // With a result below 2 there is no layout pass, no mixing and no new scene.
  if (computeLayoutStatistics(entries_, *state_.transform) < 2) return;
  runLayoutPass();
  mixAndPublish();
}

void VoiceMapModel::sourcesChanged() {
  // The published scene names the old items: the mixing must not trace it.
  renderThread_->publishScene(nullptr);
  buildItems();
  runStatistics();
  changeMeasure_ = 1.0;
}

// Expects the source to be still in the list, and rebuilds without it. An index out of range falls
// back to a full rebuild.
void VoiceMapModel::sourceAboutToBeRemoved(int index) {
  const auto& sources = state_.sources();
  if (index < 0 || index >= static_cast<int>(sources.size())) {
    sourcesChanged();
    return;
  }
  renderThread_->publishScene(nullptr);
  buildItems(sources[static_cast<std::size_t>(index)].get());
  runStatistics();
  // Set after runStatistics(), whose layout pass overwrites it; 1.0 makes the next tick run
  // another pass.
  changeMeasure_ = 1.0;
  if (items_.empty()) refresh();
}

void VoiceMapModel::refresh() { publish(); }

double VoiceMapModel::runLayoutPass() {
  ++layoutPasses_;
  changeMeasure_ = solver_.runPass(items_, entries_, *state_.transform);
  return changeMeasure_;
}

void VoiceMapModel::mixAndPublish() {
  const juce::Point<double> probe = state_.probePosition();
  // The mixer traces the scene published before this round, and the shared pointer keeps it alive
  // meanwhile.
  const std::shared_ptr<const MapScene> scene = renderThread_->scene();
  mixer_.run(entries_, scene.get(), probe.toFloat(), static_cast<float>(state_.probeRadius), mix_);
  publish();
  if (mixListener_) mixListener_(mix_.timbre);
}

void VoiceMapModel::publish() {
  ++publications_;
  const juce::Point<double> probe = state_.probePosition();
  renderThread_->publishScene(
      buildMapScene(items_, probe.toFloat(), static_cast<float>(state_.probeRadius), probeDiscHidden_));
}

void VoiceMapModel::timerCallback() {
  if (changeMeasure_ > settledMovement) {
    runLayoutPass();
    // Refilled on each moving tick, so the countdown only runs out once the layout has settled.
    countdown_ = refinementCount;
    if (countdown_ <= 0) return;
  } else if (countdown_ <= 0) {
    return;
  }
  mixAndPublish();
  --countdown_;
}

}  // namespace morvanta
