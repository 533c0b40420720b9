/*
 * Drives the map state of a document through its waypoint numbering, its probe, its selection and
 * the reroute, and checks both the stored values and the exact order of the posted events. The
 * fixture connects two host parameters to the probe, so a new probe position goes to the
 * parameters first and comes back as their notifications. Events rise from the map state to the
 * document, where the recorder turns them into text; reading the trace empties it. In the paths,
 * list 0 holds the sources and list 1 the waypoints.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "processor/DocumentFixture.h"
#include "processor/MapGeometry.h"
#include "processor/VoiceMapStateNode.h"
#include "support/MessagePump.h"

namespace morvanta {
namespace {

using test::DocumentRecorder;
using test::makePoint;
using test::makeWaypoint;
using test::numbersOf;

// Takes the base class because AudioParameterFloat declares its own getValue private.
float normalised(const juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }

// A continuous parameter of range 0..1, so that its plain value is the
// normalised one (JUCE's shorter constructor would snap to steps of 0.01).
juce::NormalisableRange<float> continuousUnitRange() { return {0.0f, 1.0f}; }

// A document with the two probe parameters attached to its map state, and a
// recorder on it.
class MapStateTest : public testing::Test {
 protected:
  // Attaching posts no event, so tests may compare the first trace without clearing the recorder.
  MapStateTest() { state.attachProbeParameters(&probeX, &probeY); }

  // The parameters are declared before the document and so outlive it. The map state takes itself
  // off their listener lists when it is destroyed and needs them alive for that.
  juce::AudioParameterFloat probeX{juce::ParameterID{"probeX", 1}, "Probe X", continuousUnitRange(), 0.5f};
  juce::AudioParameterFloat probeY{juce::ParameterID{"probeY", 1}, "Probe Y", continuousUnitRange(), 0.5f};
  VoiceDocument document;
  VoiceMapStateNode& state = document.mapState;
  DocumentRecorder recorder{document};
};

// --- numbering --------------------------------------------------------------

TEST_F(MapStateTest, UnnumberedWaypointsAreNumberedAndRemovalClosesTheGap) {
  for (int i = 0; i < 3; ++i) state.addWaypoint(makeWaypoint());
  EXPECT_EQ(numbersOf(state), (std::vector<int>{1, 2, 3}));
  // The numbering events come before adoption and reach nobody.
  EXPECT_EQ(recorder.trace(), "WaypointAdded@0:0 WaypointAdded@0:0 WaypointAdded@0:0");

  // Index 1 holds number 2. The waypoint with number 3 takes over both the number 2 and the index
  // 1, and since its event follows the removal, the path already shows the new index.
  state.removeWaypoint(1);
  EXPECT_EQ(numbersOf(state), (std::vector<int>{1, 2}));
  EXPECT_EQ(recorder.trace(), "WaypointRemoved(1)@0:0 WaypointNumberChanged@0:0/1:1");
}

TEST_F(MapStateTest, ANewWaypointFollowsTheLargestNumber) {
  state.addWaypoint(makeWaypoint(5));
  state.addWaypoint(makeWaypoint(2));
  // The next number is the largest one plus 1, here 5 + 1 = 6. It is neither the number of
  // waypoints plus 1 nor the first gap.
  state.addWaypoint(makeWaypoint());
  EXPECT_EQ(numbersOf(state), (std::vector<int>{5, 2, 6}));
  EXPECT_EQ(recorder.trace(), "WaypointAdded@0:0 WaypointAdded@0:0 WaypointAdded@0:0");

  VoiceMapStateNode empty;
  empty.addWaypoint(makeWaypoint());
  EXPECT_EQ(numbersOf(empty), std::vector<int>{1});
}

TEST_F(MapStateTest, RemovingAWaypointLowersOnlyTheNumbersAboveIt) {
  for (const int n : {3, 1, 4, 2}) state.addWaypoint(makeWaypoint(n));
  recorder.clear();
  // Of the remaining 1, 4 and 2 only the 4 lies above 3; it becomes 3 and is the one waypoint that
  // posts a number change.
  state.removeWaypoint(0);  // number 3
  EXPECT_EQ(numbersOf(state), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(recorder.trace(), "WaypointRemoved(0)@0:0 WaypointNumberChanged@0:0/1:1");
}

TEST_F(MapStateTest, IndicesThatAddressNothingAreAnsweredWithNothing) {
  state.addSource(makePoint("only"));
  state.addWaypoint(makeWaypoint());
  recorder.clear();

  // The indices are one below the list, one past its end and far outside.
  for (const int index : {-1, 1, 100}) state.removeWaypoint(index);
  EXPECT_EQ(recorder.trace(), "");  // no waypoint, no event
  EXPECT_EQ(state.waypoints().size(), 1u);

  // A source index out of range still posts (listeners check the index) and removes nothing.
  state.removeSource(5);
  EXPECT_EQ(recorder.trace(), "SourceRemoved(5)@0:0");
  EXPECT_EQ(state.sources().size(), 1u);

  WaypointNode foreignWaypoint;
  auto foreignSource = makePoint("foreign");
  EXPECT_EQ(state.indexOfChild(&foreignWaypoint), -1);
  EXPECT_EQ(state.listOfChild(&foreignWaypoint), -1);
  EXPECT_EQ(state.indexOfChild(foreignSource.get()), -1);
  EXPECT_EQ(state.listOfChild(foreignSource.get()), -1);
  // The document is the parent of the map state, not a child, and is answered like a stranger.
  EXPECT_EQ(state.listOfChild(&document), -1);
  EXPECT_EQ(state.listOfChild(state.waypoints()[0].get()), 1);
  EXPECT_EQ(state.indexOfChild(state.waypoints()[0].get()), 0);
  // getChild answers for sources: the pair 0, 1 gives null although the waypoint reports index 0
  // and list 1 for itself. Code that follows a path downwards must fetch waypoints through
  // waypoints().
  for (const auto& [index, list] : std::vector<std::pair<int, int>>{{-1, 0}, {1, 0}, {0, 1}, {0, 2}})
    EXPECT_EQ(state.getChild(index, list), nullptr) << index << ", " << list;
  EXPECT_EQ(state.getChild(0, 0), state.sources()[0].get());
}

// A listener that looks the removed source up while the event is delivered.
class RemovedSourceReader final : public ModelListener {
 public:
  explicit RemovedSourceReader(const VoiceMapStateNode& state) : state_(state) {}
  void handleModelEvent(const ModelPath&, const ModelChangeEvent& event) override {
    // The event also comes for indices that address no source, so the index is checked before it
    // is used.
    if (const auto* removed = dynamic_cast<const SourceRemovedEvent*>(&event))
      if (removed->index >= 0 && removed->index < static_cast<int>(state_.sources().size()))
        names.push_back(state_.sources()[static_cast<std::size_t>(removed->index)]->name.toStdString());
  }
  // Copies of the names, because the source nodes leave the list once the event has been
  // delivered.
  std::vector<std::string> names;

 private:
  const VoiceMapStateNode& state_;
};

TEST_F(MapStateTest, ARemovedSourceCanStillBeFoundDuringItsEvent) {
  for (const char* name : {"a", "b", "c"}) state.addSource(makePoint(name));
  EXPECT_EQ(recorder.trace(), "SourceAdded@0:0 SourceAdded@0:0 SourceAdded@0:0");
  RemovedSourceReader reader(state);
  // Index 1 is removed twice: first b, then c, which has moved up into its place. If the source
  // left the list before its event, the reader would find c the first time and nothing the second.
  state.removeSource(1);
  state.removeSource(1);
  EXPECT_EQ(reader.names, (std::vector<std::string>{"b", "c"}));
  ASSERT_EQ(state.sources().size(), 1u);
  EXPECT_EQ(state.sources()[0]->name, "a");
  EXPECT_EQ(state.sources()[0]->getParent(), &state);
}

// --- the probe --------------------------------------------------------------

struct ProbeCase {
  double x, y, radius;
  float normalisedX, normalisedY;
  double storedRadius;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.x << ", " << c.y << ", " << c.radius; }

class ProbePosition : public MapStateTest, public testing::WithParamInterface<ProbeCase> {};

// A map coordinate from -2 to 2 becomes a parameter value from 0 to 1 by (v + 2) / 4, so 0.5 is
// stored as 0.625 and -1 as 0.25. The radius is held between 0.04 and 0.15, which turns a negative
// one into 0.04. The cases at (0, 0) leave the parameters where they were and still bring all
// three events.
TEST_P(ProbePosition, SetsTheParametersAndClampsTheRadius) {
  const ProbeCase& c = GetParam();
  state.setProbePosition(c.x, c.y, c.radius);
  EXPECT_FLOAT_EQ(normalised(probeX), c.normalisedX);
  EXPECT_FLOAT_EQ(normalised(probeY), c.normalisedY);
  EXPECT_DOUBLE_EQ(state.probeRadius, c.storedRadius);
  // One event from each parameter's notification and one of its own.
  EXPECT_EQ(recorder.trace(), "ProbeChanged@0:0 ProbeChanged@0:0 ProbeChanged@0:0");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbePosition,
                         testing::Values(ProbeCase{0, 0, 0.01, 0.5f, 0.5f, 0.04},
                                         ProbeCase{0, 0, 0.2, 0.5f, 0.5f, 0.15}, ProbeCase{0, 0, 0.1, 0.5f, 0.5f, 0.1},
                                         ProbeCase{2, 1, 0.04, 1.0f, 0.75f, 0.04},
                                         ProbeCase{-2, -1, 0.15, 0.0f, 0.25f, 0.15},
                                         ProbeCase{0.5, -0.5, -1, 0.625f, 0.375f, 0.04}));

TEST_F(MapStateTest, NonFiniteProbeValuesChangeNothing) {
  // Values that none of the calls below would leave behind: both parameters at (1 + 2) / 4 = 0.75
  // and a radius of 0.12.
  state.setProbePosition(1, 1, 0.12);
  recorder.clear();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One bad argument rejects the whole call: here y and the radius are valid and must not be
  // stored either.
  state.setProbePosition(nan, 0, 0.1);
  state.setProbePosition(0, inf, 0.1);
  state.setProbePosition(0, 0, nan);
  // The check has to come before the clamping, which would otherwise turn minus infinity into the
  // smallest radius.
  state.setProbePosition(0, 0, -inf);
  state.setProbeFromCanvasPoint(100, 100, nan);
  EXPECT_EQ(recorder.trace(), "");
  EXPECT_FLOAT_EQ(normalised(probeX), 0.75f);
  EXPECT_FLOAT_EQ(normalised(probeY), 0.75f);
  EXPECT_DOUBLE_EQ(state.probeRadius, 0.12);
}

TEST_F(MapStateTest, TheCanvasCentreIsTheMapCentreWhateverTheScale) {
  state.setProbePosition(1.99, 1.3, 0.1);  // near the edge: a small scale
  // Makes sure that a scale other than 1 is in force; without it the test could pass without
  // showing anything about scaling.
  ASSERT_LT(state.probeDisplayScale(), 0.8);
  recorder.clear();
  // The point (430, 280) is the centre of the canvas. Scaling acts on the distance from the
  // centre, and a distance of 0 stays 0 at any scale.
  state.setProbeFromCanvasPoint(430, 280, 0.2);
  EXPECT_EQ(state.probePosition(), juce::Point<double>(0, 0));
  EXPECT_DOUBLE_EQ(state.probeRadius, 0.15);
  EXPECT_EQ(recorder.trace(), "ProbeChanged@0:0 ProbeChanged@0:0 ProbeChanged@0:0");
}

TEST_F(MapStateTest, TheCanvasEdgeUndoesTheEdgeScale) {
  for (const int canvasX : {0, -500}) {  // points off the canvas are clamped onto it
    // Both rounds start with the probe in the middle, so the result for -500 does not depend on
    // the one for 0.
    state.setProbePosition(0, 0, 0.1);
    state.setProbeFromCanvasPoint(canvasX, 280, 0.1);
    const auto p = state.probePosition();
    // The horizontal distance from the centre in units of 280 pixels, about -1.536. The map
    // coordinate found must lie further out, between -2 and this value, because multiplying it by
    // the edge scale has to lead back here.
    const double u = -430.0 / 280.0;
    EXPECT_EQ(p.y, 0.0);
    EXPECT_LT(p.x, u);  // the map is drawn smaller towards the edge
    EXPECT_GT(p.x, -2.0);
    // The scaled image of the point lies near the clicked canvas point.
    EXPECT_NEAR(p.x * mapgeometry::edgeScale(p.x, 0), u, 0.01);
  }
}

TEST_F(MapStateTest, DisplayScaleIsOneInsideAndFallsToOneOverOnePointThreeAtTheEdge) {
  state.setProbePosition(0, 0, 0.1);
  EXPECT_DOUBLE_EQ(state.probeDisplayScale(), 1.0);
  // This is 430 / 280 * 1.3, the map coordinate that a scale of 1 / 1.3 draws exactly on the edge
  // of the canvas.
  state.setProbePosition(1.9964285714285717, 0, 0.1);
  EXPECT_NEAR(state.probeDisplayScale(), 1 / 1.3, 1e-6);
  state.setProbePosition(1.0, -0.7, 0.1);  // 0.7 from the bottom edge: still 1
  EXPECT_NEAR(state.probeDisplayScale(), 1.0, 1e-6);

  // No parameters are attached here, so there is nothing to hold a position.
  VoiceMapStateNode withoutParameters;  // computed at (0, 0)
  EXPECT_EQ(withoutParameters.probePosition(), juce::Point<double>(0, 0));
  EXPECT_DOUBLE_EQ(withoutParameters.probeDisplayScale(), 1.0);
  withoutParameters.setProbePosition(2, 1, 0.5);  // only the radius is stored
  EXPECT_DOUBLE_EQ(withoutParameters.probeRadius, 0.15);
}

TEST_F(MapStateTest, AParameterChangedOffTheMessageThreadArrivesOnIt) {
  std::thread audio([&] { probeX.setValueNotifyingHost(0.7f); });
  // After the join the parameter has certainly changed, so a count of 0 shows that the event waits
  // in the queue and was not delivered on the other thread. It arrives once the queue is drained.
  audio.join();
  EXPECT_EQ(recorder.count(), 0u);  // queued for the message thread
  ASSERT_TRUE(test::drainMessageQueue());
  EXPECT_EQ(recorder.trace(false), "ProbeChanged@0:0");
  EXPECT_TRUE(recorder.allOnMessageThread());
}

// The parameters live longer than the document and keep plain pointers to their listeners, so the
// map state has to unregister from both. If it did not, the two calls after the block would use a
// destroyed object, which may show as a crash or a sanitizer report rather than a wrong value.
TEST(VoiceMapState, StopsListeningToTheParametersWhenDestroyed) {
  juce::AudioParameterFloat x{juce::ParameterID{"x", 1}, "X", continuousUnitRange(), 0.5f};
  juce::AudioParameterFloat y{juce::ParameterID{"y", 1}, "Y", continuousUnitRange(), 0.5f};
  {
    VoiceDocument document;
    document.mapState.attachProbeParameters(&x, &y);
  }
  x.setValueNotifyingHost(0.1f);  // would reach a destroyed listener otherwise
  y.setValueNotifyingHost(0.1f);
  EXPECT_FLOAT_EQ(normalised(x), 0.1f);
}

// --- selection --------------------------------------------------------------

struct StepCase {
  const char* name;
  bool next;           // selectNextWaypoint, else selectPreviousWaypoint
  int selectedNumber;  // 0: nothing selected
  int expectedNumber;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class StepThroughWaypoints : public MapStateTest, public testing::WithParamInterface<StepCase> {};

// The waypoints are stored as 2, 3, 1. With nothing selected, either direction answers number 1,
// which sits at the last index, so the starting point is chosen by number and not by position.
TEST_P(StepThroughWaypoints, MovesTheSelectionAndWrapsAround) {
  const StepCase& c = GetParam();
  for (const int n : {2, 3, 1}) state.addWaypoint(makeWaypoint(n));
  // No waypoint has the number 0, so such a case starts without a selection.
  for (const auto& w : state.waypoints())
    if (w->number == c.selectedNumber) setWaypointSelected(*w, true);
  WaypointNode* answer = c.next ? state.selectNextWaypoint() : state.selectPreviousWaypoint();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->number, c.expectedNumber);
  // Exactly the answered waypoint may be selected; the one selected before must have been
  // released.
  for (const auto& w : state.waypoints()) EXPECT_EQ(w->selected, w.get() == answer) << "waypoint " << w->number;
}

INSTANTIATE_TEST_SUITE_P(Cases, StepThroughWaypoints,
                         testing::Values(StepCase{"NextFromNothing", true, 0, 1}, StepCase{"NextFromOne", true, 1, 2},
                                         StepCase{"NextFromTwo", true, 2, 3},
                                         StepCase{"NextWrapsFromThree", true, 3, 1},
                                         StepCase{"PreviousFromNothing", false, 0, 1},
                                         StepCase{"PreviousWrapsFromOne", false, 1, 3},
                                         StepCase{"PreviousFromThree", false, 3, 2}),
                         [](const testing::TestParamInfo<StepCase>& p) { return std::string(p.param.name); });

TEST_F(MapStateTest, SteppingWithoutWaypointsAnswersNothing) {
  EXPECT_EQ(state.selectNextWaypoint(), nullptr);
  EXPECT_EQ(state.selectPreviousWaypoint(), nullptr);
  EXPECT_EQ(recorder.trace(), "");
}

TEST_F(MapStateTest, SelectingASourceDeselectsTheWaypointFirst) {
  state.addSource(makePoint("a"));
  state.addWaypoint(makeWaypoint());
  setWaypointSelected(*state.waypoints()[0], true);
  recorder.clear();
  // The other kind is deselected before the new selection is posted, so no listener hears of a new
  // selection while the old one still stands. The same order holds the other way round below.
  setSourceSelected(*state.sources()[0], true);
  EXPECT_EQ(recorder.trace(), "WaypointSelectionChanged@0:0/1:0 SourceSelectionChanged@0:0/0:0");

  // And selecting a waypoint deselects the sources.
  setWaypointSelected(*state.waypoints()[0], true);
  EXPECT_EQ(recorder.trace(), "SourceSelectionChanged@0:0/0:0 WaypointSelectionChanged@0:0/1:0");
  EXPECT_FALSE(state.sources()[0]->selected);
}

TEST_F(MapStateTest, ASelectedWaypointAddedBesideASelectedSourceIsDeselectedWithoutEndlessRecursion) {
  state.addSource(makePoint("a"));
  setSourceSelected(*state.sources()[0], true);
  auto selectedWaypoint = makeWaypoint(1);
  // The flag is set before the waypoint is added, and adding does not enforce that sources and
  // waypoints exclude each other. That gives the mixed state this test needs.
  selectedWaypoint->selected = true;
  state.addWaypoint(std::move(selectedWaypoint));
  state.addSource(makePoint("b"));
  recorder.clear();
  // The waypoint is deselected exactly once. Source a posts nothing, so selecting one source
  // leaves the other sources as they are.
  setSourceSelected(*state.sources()[1], true);
  EXPECT_EQ(recorder.trace(), "WaypointSelectionChanged@0:0/1:0 SourceSelectionChanged@0:0/0:1");
  EXPECT_FALSE(state.waypoints()[0]->selected);
}

TEST_F(MapStateTest, RerouteNumbersTheWaypointsInClickOrder) {
  for (int i = 0; i < 3; ++i) state.addWaypoint(makeWaypoint());
  WaypointNode& first = *state.waypoints()[0];
  WaypointNode& second = *state.waypoints()[1];
  WaypointNode& third = *state.waypoints()[2];
  // Starting a reroute multiplies the numbers by 256, which keeps the old order readable and tells
  // waiting waypoints from those already given a new small number.
  test::startReroute(state);
  EXPECT_EQ(numbersOf(state), (std::vector<int>{256, 512, 768}));
  recorder.clear();

  // The first click gives number 1, and the number event comes before the selection event.
  setWaypointSelected(third, true);
  EXPECT_EQ(recorder.trace(), "WaypointNumberChanged@0:0/1:2 WaypointSelectionChanged@0:0/1:2");
  setWaypointSelected(third, true);  // already renumbered: nothing happens
  EXPECT_EQ(recorder.trace(), "");
  // The second click gives number 2. The waypoint clicked before is released between the number
  // event and the new selection.
  setWaypointSelected(first, true);
  EXPECT_EQ(recorder.trace(),
            "WaypointNumberChanged@0:0/1:0 WaypointSelectionChanged@0:0/1:2 WaypointSelectionChanged@0:0/1:0");
  EXPECT_EQ(state.rerouteCounter, 2);
  // No waypoint is left waiting after this click, so the reroute ends by itself: RerouteFinished
  // follows the last number, still ahead of the selection events, and the counter returns to -1.
  // The clicks went third, first, second, hence the numbers 2, 3, 1 by index.
  setWaypointSelected(second, true);
  EXPECT_EQ(recorder.trace(),
            "WaypointNumberChanged@0:0/1:1 RerouteFinished@0:0 WaypointSelectionChanged@0:0/1:0 "
            "WaypointSelectionChanged@0:0/1:1");
  EXPECT_EQ(numbersOf(state), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(state.rerouteCounter, -1);
}

}  // namespace
}  // namespace morvanta
