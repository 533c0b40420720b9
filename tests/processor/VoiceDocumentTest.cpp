/*
 * Checks a VoiceDocument as a whole: its starting values, its place as the root above the map
 * state, the functions that change it and the copying of one document onto another. The event
 * checks attach a DocumentRecorder, act, and compare its trace, which empties when read, so a
 * comparison covers just what happened since the last one. An entry reads event@path, the path
 * running from the document downwards in list:index steps: 0:0 is the map state and 0:0/1:2 its
 * waypoint at index 2. Plain fields post nothing when assigned directly, which is how the tests
 * prepare a state.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "processor/DocumentFixture.h"
#include "processor/VoiceDocument.h"
#include "runtime/ModelHandle.h"

namespace morvanta {
namespace {

using test::DocumentRecorder;
using test::makePoint;
using test::makeSet;
using test::makeWaypoint;
using test::numbersOf;

TEST(VoiceDocument, DefaultsOfTheStandaloneApplication) {
  const VoiceDocument document;
  EXPECT_TRUE(document.useRealtimeLatency);
  EXPECT_EQ(document.realtimeLatencyOption, "Highest Quality");
  EXPECT_EQ(document.presetName, "");
  EXPECT_TRUE(document.mapState.sources().empty());
  EXPECT_TRUE(document.mapState.waypoints().empty());
  EXPECT_DOUBLE_EQ(document.mapState.probeRadius, 0.1);
  EXPECT_EQ(document.mapState.rerouteCounter, -1);
  // Compares the transforms by value, not the pointers that hold them.
  EXPECT_EQ(*document.mapState.transform, MapTransform());
  EXPECT_DOUBLE_EQ(document.inputGain, 0.0);
  EXPECT_DOUBLE_EQ(document.inputPitchShift, 0.0);
  EXPECT_DOUBLE_EQ(document.inputVoicing, 0.0);
  EXPECT_DOUBLE_EQ(document.inputNote, 60.0);
  EXPECT_FLOAT_EQ(document.generatorX, 0.5f);
  EXPECT_FLOAT_EQ(document.generatorY, 0.5f);
  EXPECT_FLOAT_EQ(document.generatorHue, 0.0f);
  EXPECT_FALSE(document.generateMode);
  EXPECT_FALSE(document.overlayMode);
  EXPECT_FALSE(document.waypointMode);
  EXPECT_FALSE(document.isUnattached());

  // The constructor argument sets this flag; without one it starts as true.
  EXPECT_FALSE(VoiceDocument(false).useRealtimeLatency);
}

// getChild takes the index first and the list second. The lookups in the other direction go by
// identity: the map state of another document has the same type and is still answered with -1.
TEST(VoiceDocument, TheMapStateIsItsOnlyChild) {
  VoiceDocument document;
  VoiceDocument other;
  EXPECT_EQ(document.mapState.getParent(), &document);
  EXPECT_EQ(document.getChild(0, 0), &document.mapState);
  EXPECT_EQ(document.getChild(1, 0), nullptr);
  EXPECT_EQ(document.getChild(0, 1), nullptr);
  EXPECT_EQ(document.indexOfChild(&document.mapState), 0);
  EXPECT_EQ(document.listOfChild(&document.mapState), 0);
  EXPECT_EQ(document.indexOfChild(&other.mapState), -1);
  EXPECT_EQ(document.listOfChild(&other.mapState), -1);
}

// The root id depends on how many roots the process made before, so this
// runs in a fresh copy of the test program and reports through its exit code.
[[noreturn]] void checkPathOfSourceThreeOfDocumentSeven() {
  // Each pass makes and destroys a temporary root. Ids count the roots made, not those alive, and
  // start at 0, so after seven of them the document gets id 7.
  for (int i = 0; i < 7; ++i) ModelRoot();
  VoiceDocument document;
  for (int i = 0; i < 4; ++i) document.mapState.addSource(makePoint("s"));
  // The path is built from the node upwards: index 3 among the sources, index 0 of the map state
  // in its document, and then the root's id in the place of an index.
  const ModelPath path = buildModelPath(*document.mapState.sources()[3]);
  // Goes to stderr because that is the stream EXPECT_EXIT matches its pattern against. A path with
  // fewer than three steps makes at() throw, which also fails the test.
  std::fprintf(stderr, "id %d indices %d %d %d lists %d %d %d\n", document.id(), path.indices.at(0), path.indices.at(1),
               path.indices.at(2), path.lists.at(0), path.lists.at(1), path.lists.at(2));
  const bool ok = path.indices == std::vector<int>{3, 0, 7} && path.lists == std::vector<int>{0, 0, 0} &&
                  path.reachesRoot && !path.detached;
  std::exit(ok ? 0 : 1);
}

TEST(VoiceDocument, PathOfASourceAtIndexThreeOfDocumentSeven) {
  EXPECT_EXIT(checkPathOfSourceThreeOfDocumentSeven(), testing::ExitedWithCode(0), "id 7 indices 3 0 7 lists 0 0 0");
}

TEST(VoiceDocument, AHandleNeverDeletesTheDocument) {
  // The unique_ptr owns the document, and the map state is a member of it rather than a separate
  // heap object. A handle that deleted its node on release would therefore free memory it does not
  // own in both cases.
  auto document = std::make_unique<VoiceDocument>();
  ModelHandle::Ptr first = new ModelHandle(*document);
  ModelHandle::Ptr second = new ModelHandle(document->mapState);
  first = nullptr;
  second = nullptr;
  EXPECT_EQ(document->mapState.getParent(), document.get());  // still alive (ASan checks the access)
}

TEST(VoiceDocument, PitchShiftIsClampedAndAlwaysPosted) {
  VoiceDocument document;
  DocumentRecorder recorder(document);
  // Values beyond 24 in either direction are stored as the limit, so 30 becomes 24. The pair 5.5,
  // 5.5 shows that setting the value already stored posts an event again, unlike the latency
  // option and the waypoint mode below.
  for (const auto& [value, stored] :
       std::vector<std::pair<double, double>>{{30, 24}, {-30, -24}, {5.5, 5.5}, {5.5, 5.5}}) {
    setInputPitchShift(document, value);
    EXPECT_DOUBLE_EQ(document.inputPitchShift, stored);
    EXPECT_EQ(recorder.trace(), "InputAdjustmentChanged") << value;
  }
}

struct LatencyCase {
  const char* name;
  bool realtime;
  const char* option;
  const char* trace;
};

// googletest finds this function by the namespace of its argument, so it has to stay beside
// LatencyCase. Without it a failure would print the bytes of the struct.
void PrintTo(const LatencyCase& c, std::ostream* os) { *os << c.name; }

class LatencyOption : public testing::TestWithParam<LatencyCase> {};

// An unchanged text posts nothing whatever the flag says. A new text posts LatencyOptionChanged,
// followed by RealtimeSetupChanged when the document was built with realtime latency on.
TEST_P(LatencyOption, PostsOnlyForANewText) {
  const LatencyCase& c = GetParam();
  VoiceDocument document(c.realtime);
  DocumentRecorder recorder(document);
  setRealtimeLatencyOption(document, c.option);
  EXPECT_EQ(recorder.trace(), c.trace);
  EXPECT_EQ(document.realtimeLatencyOption, c.option);
}

// The last argument turns the case name into part of the test name, so the names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, LatencyOption,
                         testing::Values(LatencyCase{"SameTextRealtimeOn", true, "Highest Quality", ""},
                                         LatencyCase{"SameTextRealtimeOff", false, "Highest Quality", ""},
                                         LatencyCase{"NewTextRealtimeOn", true, "Lowest Latency",
                                                     "LatencyOptionChanged RealtimeSetupChanged"},
                                         LatencyCase{"NewTextRealtimeOff", false, "Lower Latency",
                                                     "LatencyOptionChanged"}),
                         [](const testing::TestParamInfo<LatencyCase>& p) { return std::string(p.param.name); });

TEST(WaypointMode, SwitchingOnClearsTheOtherModesFirst) {
  VoiceDocument document;
  DocumentRecorder recorder(document);
  // Both flags are set directly, although the recorder is already listening, so the trace below
  // holds nothing but the events of setWaypointMode.
  document.generateMode = true;
  document.overlayMode = true;
  setWaypointMode(document, true);
  EXPECT_EQ(recorder.trace(), "GenerateModeChanged OverlayModeChanged WaypointModeChanged");
  EXPECT_FALSE(document.generateMode);
  EXPECT_FALSE(document.overlayMode);
  EXPECT_TRUE(document.waypointMode);

  setWaypointMode(document, true);  // unchanged
  EXPECT_EQ(recorder.trace(), "");
  setWaypointMode(document, false);  // no reroute running
  EXPECT_EQ(recorder.trace(), "WaypointModeChanged");
}

TEST(WaypointMode, SwitchingOffCompletesARunningRerouteInTheOldOrder) {
  VoiceDocument document;
  // With the counter at 1, number 1 is already given out and 768 and 512 are still waiting.
  // Switching off hands out the rest by ascending old number: 512 at index 2 becomes 2, then 768
  // at index 1 becomes 3. The events follow that order, not the order of the indices, and the mode
  // event comes last.
  for (const int n : {1, 768, 512}) document.mapState.addWaypoint(makeWaypoint(n));
  document.mapState.rerouteCounter = 1;
  document.waypointMode = true;
  DocumentRecorder recorder(document);
  setWaypointMode(document, false);
  EXPECT_EQ(numbersOf(document.mapState), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(document.mapState.rerouteCounter, -1);
  EXPECT_EQ(recorder.trace(),
            "WaypointNumberChanged@0:0/1:2 WaypointNumberChanged@0:0/1:1 RerouteFinished@0:0 WaypointModeChanged");
}

// --- assignDocument ---------------------------------------------------------

class AssignDocument : public testing::Test {
 protected:
  // A source document with two sources (a point and a set) and three waypoints.
  AssignDocument() {
    source.presetName = "Preset";
    source.mapState.addSource(makePoint("point"));
    source.mapState.addSource(makeSet("set", 2));
    // The number -1 leaves a waypoint unnumbered, so adding gives them 1, 2 and 3. Their positions
    // are (0, 0), (0.1, -0.1) and (0.2, -0.2), which lets a copy be told apart by its coordinates.
    for (int i = 0; i < 3; ++i) source.mapState.addWaypoint(makeWaypoint(-1, 0.1 * i, -0.1 * i));
    // Set directly and not through setWaypointSelected, which would not let this waypoint and the
    // source below be selected together. The copy test needs both, because the two kinds treat the
    // flag differently.
    source.mapState.waypoints()[1]->selected = true;
    source.mapState.waypoints()[2]->keyBinding = juce::KeyPress('k');
    source.mapState.waypoints()[2]->midiBinding = juce::MidiMessage::controllerEvent(1, 7, 100);
    source.mapState.waypoints()[2]->flag = false;
    source.mapState.sources()[0]->selected = true;
    source.mapState.rerouteCounter = -1;
    source.mapState.probeRadius = 0.07;
    source.mapState.transform->firstScale = {2, 3, 4, 5};
    source.realtimeLatencyOption = "Lowest Latency";
    source.useRealtimeLatency = false;
    source.inputGain = -3;
    source.inputPitchShift = 12;
    // The mode and the hue differ from their defaults, false and 0, so that a copy which carried
    // them over would be noticed.
    source.generateMode = true;
    source.generatorHue = 0.25f;
  }

  VoiceDocument source;
  VoiceDocument target;
  // Declared after the target, so it is created after it and destroyed before it. It listens to
  // the target alone; filling the source document leaves no trace.
  DocumentRecorder recorder{target};
};

TEST_F(AssignDocument, OntoOneSourceAndOneWaypoint) {
  target.mapState.addSource(makePoint("old"));
  target.mapState.addWaypoint(makeWaypoint());
  // Drops the events of the preparation, so that the trace starts with the assignment.
  recorder.clear();

  // Sources go first, then waypoints, and only then is anything added. The two new sources get no
  // event of their own: VoiceMapReplaced follows the waypoints and stands for them.
  // RealtimeSetupChanged is posted here although the source document has realtime latency off.
  assignDocument(target, source);
  EXPECT_EQ(recorder.trace(),
            "SourceRemoved(0)@0:0 WaypointRemoved(0)@0:0 WaypointAdded@0:0 WaypointAdded@0:0 WaypointAdded@0:0 "
            "VoiceMapReplaced@0:0 LatencyOptionChanged RealtimeSetupChanged InputAdjustmentChanged");
}

TEST_F(AssignDocument, OntoThreeWaypointsRenumbersBetweenTheRemovals) {
  for (int i = 0; i < 2; ++i) target.mapState.addSource(makePoint("old"));
  for (int i = 0; i < 3; ++i) target.mapState.addWaypoint(makeWaypoint());
  recorder.clear();

  // Sources are removed from the back, waypoints from the front. Removing the waypoint with number
  // 1 lowers the numbers of all that remain, so three removals bring 2, 1 and 0 number changes,
  // each group directly after its removal.
  assignDocument(target, source);
  EXPECT_EQ(recorder.trace(),
            "SourceRemoved(1)@0:0 SourceRemoved(0)@0:0 "
            "WaypointRemoved(0)@0:0 WaypointNumberChanged@0:0/1:0 WaypointNumberChanged@0:0/1:1 "
            "WaypointRemoved(0)@0:0 WaypointNumberChanged@0:0/1:0 WaypointRemoved(0)@0:0 "
            "WaypointAdded@0:0 WaypointAdded@0:0 WaypointAdded@0:0 "
            "VoiceMapReplaced@0:0 LatencyOptionChanged RealtimeSetupChanged InputAdjustmentChanged");
}

TEST_F(AssignDocument, CopiesTheContentAndKeepsWhatBelongsToTheTarget) {
  const int targetId = target.id();
  assignDocument(target, source);
  const VoiceMapStateNode& state = target.mapState;

  EXPECT_EQ(target.presetName, "Preset");
  EXPECT_EQ(target.realtimeLatencyOption, "Lowest Latency");
  EXPECT_FALSE(target.useRealtimeLatency);
  EXPECT_DOUBLE_EQ(target.inputGain, -3);
  EXPECT_DOUBLE_EQ(target.inputPitchShift, 12);
  EXPECT_DOUBLE_EQ(state.probeRadius, 0.07);
  EXPECT_EQ(state.rerouteCounter, -1);
  EXPECT_EQ(*state.transform, *source.mapState.transform);
  // Equal in content but a separate object; with a shared one, editing the transform of one
  // document would change the other.
  EXPECT_NE(state.transform.get(), source.mapState.transform.get());
  // Not copied: the modes, the generator values and the id.
  EXPECT_FALSE(target.generateMode);
  EXPECT_FLOAT_EQ(target.generatorHue, 0.0f);
  EXPECT_EQ(target.id(), targetId);

  ASSERT_EQ(state.sources().size(), 2u);
  // The casts check that copying keeps the concrete type of a source, and the order shows that the
  // list is copied from front to back.
  const auto* point = dynamic_cast<const PointSourceNode*>(state.sources()[0].get());
  const auto* set = dynamic_cast<const SampleSetNode*>(state.sources()[1].get());
  ASSERT_NE(point, nullptr);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(point->name, "point");
  EXPECT_FALSE(point->selected);  // copies start unselected
  // The parent must be the target's map state. Event paths are built through the parents, so a
  // copy still pointing at the old one would report its changes under the wrong document.
  EXPECT_EQ(point->getParent(), &state);
  EXPECT_EQ(set->points().size(), 2u);
  EXPECT_EQ(set->getParent(), &state);
  EXPECT_NE(point, source.mapState.sources()[0].get());

  ASSERT_EQ(state.waypoints().size(), 3u);
  EXPECT_EQ(numbersOf(state), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(state.waypoints()[1]->selected);  // waypoint copies keep it
  const WaypointNode& bound = *state.waypoints()[2];
  EXPECT_EQ(bound.keyBinding, juce::KeyPress('k'));
  EXPECT_TRUE(bound.midiBinding.isController());
  EXPECT_FALSE(bound.flag);
  EXPECT_DOUBLE_EQ(bound.x, 0.2);
  EXPECT_DOUBLE_EQ(bound.y, -0.2);
  EXPECT_EQ(bound.getParent(), &state);

  // The source document is unchanged.
  EXPECT_EQ(source.mapState.sources().size(), 2u);
  EXPECT_TRUE(source.mapState.sources()[0]->selected);
}

// An assignment removes the old content of the target, which here is also the content to be
// copied. The sources and waypoints have to be still there, and no listener may hear of a
// replacement.
TEST_F(AssignDocument, ToItselfDoesNothing) {
  DocumentRecorder sourceRecorder(source);
  assignDocument(source, source);
  EXPECT_EQ(sourceRecorder.trace(), "");
  EXPECT_EQ(source.mapState.sources().size(), 2u);
  EXPECT_EQ(source.mapState.waypoints().size(), 3u);
  EXPECT_EQ(source.presetName, "Preset");
}

}  // namespace
}  // namespace morvanta
