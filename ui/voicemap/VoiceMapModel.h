#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

#include "ui/voicemap/LayoutSolver.h"
#include "ui/voicemap/MapEntry.h"
#include "ui/voicemap/MapRenderThread.h"
#include "ui/voicemap/ProbeMixer.h"

namespace morvanta {

class VoiceMapStateNode;
class VoiceSourceNode;

// Keeps the two-dimensional layout of the document's voice sources up to
// date and mixes the timbre at the probe (see MapItem.h for the parts).
//
// Every 16 ms on the message thread: while the last layout pass moved the
// layout by more than 1e-7 (the single-precision value), one more pass runs
// and the refinement countdown restarts at 10; while the countdown is above
// 0, the probe mixing and a scene publication (which wakes the render
// thread) run and the countdown falls by one. Once the layout has settled
// the map gets ten more mixing-and-render ticks, then the timer idles until
// sourcesChanged() or setChangeMeasure() starts it again.
//
// The model reads the document's sources, probe and map transform and writes
// only the transform; the owner calls sourcesChanged() after any change to
// the source list, and sourceAboutToBeRemoved() before a source is deleted
// (items hold pointers into it).
class VoiceMapModel : public juce::Timer {
 public:
  static constexpr int refinementCount = 10;
  static constexpr int tickMs = 16;

  // Builds the items, runs the statistics step and starts the timer.
  explicit VoiceMapModel(VoiceMapStateNode& state);
  ~VoiceMapModel() override;

  // One update tick.
  void timerCallback() override;

  // Rebuilds the items in source order, runs the statistics step, publishes
  // and sets the change measure to 1.0, so that the next ticks lay the new
  // sources out.
  void sourcesChanged();
  // The same for a source that is about to be removed (it is still listed at
  // `index`): its item goes now, before the source is deleted. An index that
  // addresses no source only re-lays out; when no item remains, the map is
  // refreshed (an empty scene is published and rendered).
  void sourceAboutToBeRemoved(int index);
  // Publishes a scene of the current items and probe, which the render
  // thread draws.
  void refresh();
  // The probe moved: restarts the refinement countdown, so that the mixing
  // follows it for the next ticks.
  void probeChanged() { countdown_ = refinementCount; }

  // Called on the message thread with the 128 mixed timbre values after
  // every mixing pass (null: nobody).
  using MixListener = std::function<void(const std::vector<float>& timbre)>;
  void setMixListener(MixListener listener) { mixListener_ = std::move(listener); }

  // One layout pass; stores its movement as the change measure and answers it.
  double runLayoutPass();
  // The probe mixing and a scene publication.
  void mixAndPublish();

  // The mixed timbre (128 values), four-dimensional point (4) and map place;
  // zero until something could be mixed, and unchanged while nothing can.
  const std::vector<float>& mixedTimbre() const { return mix_.timbre; }
  const std::vector<float>& mixedPoint() const { return mix_.point; }
  juce::Point<float> mixedPlace() const { return mix_.place; }
  // The two scale values of the occlusion correction (1 + a and a; both 1.0
  // before the first mix).
  double boost() const { return mix_.boost; }
  double occlusionShare() const { return mix_.occlusionShare; }

  // Whether the map image leaves out the probe's disc (set by the owner).
  void setProbeDiscHidden(bool hidden) { probeDiscHidden_ = hidden; }
  bool probeDiscHidden() const { return probeDiscHidden_; }

  double changeMeasure() const { return changeMeasure_; }
  void setChangeMeasure(double measure) { changeMeasure_ = measure; }
  int refinementCountdown() const { return countdown_; }

  const std::vector<std::unique_ptr<MapItem>>& items() const { return items_; }
  const std::vector<MapEntry>& entries() const { return entries_; }
  MapRenderThread& renderThread() { return *renderThread_; }
  const ProbeMixer& mixer() const { return mixer_; }

  // Layout passes run and scenes published so far.
  int layoutPasses() const { return layoutPasses_; }
  int publications() const { return publications_; }

 private:
  // Makes an item for every source except `leaveOut`.
  void buildItems(const VoiceSourceNode* leaveOut = nullptr);
  // The statistics step: normalises the points and, with two entries or
  // more, runs a layout pass, the mixing and a publication.
  void runStatistics();
  void publish();

  VoiceMapStateNode& state_;
  std::vector<std::unique_ptr<MapItem>> items_;
  std::vector<MapEntry> entries_;
  std::unique_ptr<MapRenderThread> renderThread_;
  LayoutSolver solver_;
  ProbeMixer mixer_;
  ProbeMix mix_;
  double changeMeasure_ = 1.0;
  int countdown_ = 0;
  bool probeDiscHidden_ = false;
  MixListener mixListener_;
  int layoutPasses_ = 0;
  int publications_ = 0;
};

}  // namespace morvanta
