/*
 * Checks that the voice map model keeps one item per source of the document, in the same order,
 * while sources are added, removed or replaced. Changes to document.mapState raise events, the
 * fixture's forwarder hands them to the services, and the services update the model. Which events
 * count depends on the node they were posted from, so several tests post the same event classes
 * elsewhere and expect no reaction. Probe changes, realtime setup changes and mixed timbres are
 * followed along the same route.
 */
#include <gtest/gtest.h>

#include "services/ServicesFixture.h"
#include "ui/voicemap/MapFixtures.h"

namespace morvanta::test {
namespace {

class MapSourceFollowerTest : public ServicesTest {
 protected:
  VoiceMapModel& map() { return services->mapModel(); }

  // Whether the map's items stand for exactly these sources, in order.
  void expectItemsOf(const std::vector<const VoiceSourceNode*>& sources) {
    // Stops here on a size mismatch, so the loop cannot index past the end of sources. Items are
    // compared by address: an equal copy of a source would not pass.
    ASSERT_EQ(map().items().size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(&map().items()[i]->source(), sources[i]) << i;
  }
  std::vector<const VoiceSourceNode*> sources() const {
    std::vector<const VoiceSourceNode*> listed;
    for (const auto& s : document.mapState.sources()) listed.push_back(s.get());
    return listed;
  }

  // A voice, a set of two points and another voice. Tests rely on the set being at index 1.
  void addThree() {
    document.mapState.addSource(makeVoice({0.1f, 0.2f, 0.3f, 0.4f}, 1.0f));
    document.mapState.addSource(makeSet({{0.5f, 0.1f, 0.0f, 0.2f}, {0.6f, 0.2f, 0.1f, 0.3f}}, 2.0f));
    document.mapState.addSource(makeVoice({0.9f, 0.8f, 0.7f, 0.1f}, 3.0f));
  }
};

TEST_F(MapSourceFollowerTest, AReplacedMapGivesOneItemPerSourceInOrder) {
  VoiceDocument loaded;
  loaded.mapState.adoptSourceSilently(makeVoice({0.1f, 0.2f, 0.3f, 0.4f}));
  loaded.mapState.adoptSourceSilently(makeSet({{0.5f, 0.1f, 0.0f, 0.2f}, {0.6f, 0.2f, 0.1f, 0.3f}}));
  loaded.mapState.adoptSourceSilently(makeVoice({0.9f, 0.8f, 0.7f, 0.1f}));
  // This source must vanish with its item when the document is assigned: three items are expected,
  // not four.
  document.mapState.addSource(makeVoice({0.3f, 0.3f, 0.3f, 0.3f}));
  assignDocument(document, loaded);
  expectItemsOf(sources());
  ASSERT_EQ(map().items().size(), 3u);
  EXPECT_NE(map().items()[1]->asTrajectory(), nullptr);
}

TEST_F(MapSourceFollowerTest, AddedAndRemovedSourcesKeepTheItemsInStep) {
  addThree();
  expectItemsOf(sources());
  // Plain pointers without ownership, noted before the removal; before[1] is not used once its
  // source is removed.
  const std::vector<const VoiceSourceNode*> before = sources();

  document.mapState.removeSource(1);
  expectItemsOf({before[0], before[2]});

  const int passes = map().layoutPasses();
  document.mapState.removeSource(7);  // addresses no source: only a new layout
  expectItemsOf({before[0], before[2]});
  EXPECT_EQ(map().changeMeasure(), 1.0);
  EXPECT_GE(map().layoutPasses(), passes);

  document.mapState.removeSource(0);
  // One source is left at this point, so the counter isolates what removing the last one
  // publishes.
  const int publications = map().publications();
  document.mapState.removeSource(0);
  EXPECT_TRUE(map().items().empty());
  EXPECT_GT(map().publications(), publications);  // the empty map is drawn
  EXPECT_TRUE(map().renderThread().scene()->markers.empty());
}

TEST_F(MapSourceFollowerTest, AProbeChangeRestartsTheRefinement) {
  addThree();
  // The limit of 500 calls turns a refinement that never settles into a failed assertion below
  // instead of an endless loop.
  for (int i = 0; i < 500 && (map().refinementCountdown() > 0 || map().changeMeasure() > 1e-7); ++i)
    map().timerCallback();
  ASSERT_EQ(map().refinementCountdown(), 0);
  document.mapState.setProbePosition(0.5, 0.5, 0.1);
  EXPECT_EQ(map().refinementCountdown(), VoiceMapModel::refinementCount);
}

TEST_F(MapSourceFollowerTest, EventsOfOtherRootsAndOfNodesBelowASourceAreIgnored) {
  addThree();
  const std::vector<const VoiceSourceNode*> listed = sources();
  // Another document's source events.
  VoiceDocument other;
  other.mapState.addSource(makeVoice({0.2f, 0.2f, 0.2f, 0.2f}));
  other.mapState.removeSource(0);
  expectItemsOf(listed);
  // An event posted for a point below a set looks like the state's own
  // event one level deeper: it must not rebuild or drop anything.
  const auto* set = dynamic_cast<const SampleSetNode*>(document.mapState.sources()[1].get());
  ASSERT_NE(set, nullptr);
  const int passes = map().layoutPasses();
  const double measure = map().changeMeasure();
  // A reaction that lays the map out again would raise the measure, as the removal test shows with
  // 1.0. Starting from 0.0 makes even one such reaction visible.
  map().setChangeMeasure(0.0);
  postEvent(*set->points()[0], std::make_unique<SourceRemovedEvent>(0), false);
  postEvent(*set->points()[0], std::make_unique<SourceAddedEvent>(), false);
  // The replacement event belongs to the map state; coming from a source it must not rebuild the
  // items.
  postEvent(*document.mapState.sources()[0], std::make_unique<VoiceMapReplacedEvent>(), false);
  expectItemsOf(listed);
  EXPECT_EQ(map().changeMeasure(), 0.0);
  EXPECT_EQ(map().layoutPasses(), passes);
  map().setChangeMeasure(measure);
}

TEST_F(MapSourceFollowerTest, RealtimeSetupChangesReachTheHandlerOnlyForTheDocument) {
  int restarts = 0;
  services->setRealtimeSetupHandler([&] { ++restarts; });
  postEvent(document, std::make_unique<RealtimeSetupChangedEvent>(), false);
  postEvent(document.mapState, std::make_unique<RealtimeSetupChangedEvent>(), false);
  VoiceDocument other;
  postEvent(other, std::make_unique<RealtimeSetupChangedEvent>(), false);
  // Of the three posts only the one from the document itself counts: not the one from its map
  // state, nor the one from another document.
  EXPECT_EQ(restarts, 1);
}

TEST_F(MapSourceFollowerTest, EveryMixingPassReachesTheTimbreListener) {
  std::vector<std::vector<float>> mixed;
  services->setTimbreListener([&](const std::vector<float>& timbre) { mixed.push_back(timbre); });
  addThree();
  // Adding sources may already have mixed, so the timer calls have to add to this number.
  const std::size_t afterAdding = mixed.size();
  for (int i = 0; i < 20; ++i) map().timerCallback();
  ASSERT_GT(mixed.size(), afterAdding);
  EXPECT_EQ(mixed.back().size(), 128u);
  EXPECT_EQ(mixed.back(), map().mixedTimbre());
}

}  // namespace
}  // namespace morvanta::test
