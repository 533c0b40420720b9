// Applying a read document: the probe at once, the rest on a later turn of
// the message loop, the after-apply call 500 ms later, and nothing at all for
// a refused document or a target that is gone.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "processor/PresetDocument.h"
#include "support/MessagePump.h"
#include "tests/processor/DocumentFixture.h"
#include "tests/processor/PresetFixture.h"

namespace morvanta {
namespace {

using test::drainMessageQueue;
using test::pumpUntil;

// Range 0 to 1 with default 0.5, so the normalised value equals the plain one and an untouched
// probe reads 0.5.
std::unique_ptr<juce::AudioProcessorParameter> makeProbeParameter(const char* id) {
  return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, 1}, id, juce::NormalisableRange<float>(0, 1),
                                                     0.5f);
}

// A target document with one source and one waypoint, its probe parameters
// attached, and a recorder of its events.
struct Target {
  Target() {
    document->mapState.attachProbeParameters(x.get(), y.get());
    document->mapState.adoptSourceSilently(test::makePoint("old"));
    document->mapState.adoptWaypointSilently(test::makeWaypoint(1, 0.25, 0.25));
    // Created last, so its trace starts after the document has been set up.
    recorder = std::make_unique<test::DocumentRecorder>(*document);
  }
  ~Target() {
    // The recorder goes before the document it listens to, and the parameters are detached while
    // they still exist. The document may already be gone, because one test destroys it early.
    recorder.reset();
    if (document) document->mapState.attachProbeParameters(nullptr, nullptr);
  }
  ProbeParameters parameters() const { return {x.get(), y.get()}; }

  std::unique_ptr<juce::AudioProcessorParameter> x = makeProbeParameter("x");
  std::unique_ptr<juce::AudioProcessorParameter> y = makeProbeParameter("y");
  std::unique_ptr<VoiceDocument> document = std::make_unique<VoiceDocument>(true);
  std::unique_ptr<test::DocumentRecorder> recorder;
};

PresetReadResult readFull() {
  auto read = test::readBytes(test::fileBytes(test::presetDataFolder().getChildFile("full.json")));
  EXPECT_TRUE(read.ok());
  return read;
}

TEST(PresetApply, SetsTheProbeAtOnceAndTheRestOnALaterTurn) {
  Target target;
  std::vector<std::string> order;
  ASSERT_TRUE(applyPresetDocument(*target.document, readFull(), target.parameters(), [&] {
                // Notes the preset name at the time of the call, so the expected text also proves
                // that the rest of the document was applied first.
                order.push_back("after apply: " + target.document->presetName.toStdString());
              }).wasOk());

  // The probe position is scaled by a quarter around the middle of the range: -0.75 gives 0.3125
  // and 1.4 gives 0.85.
  EXPECT_FLOAT_EQ(target.x->getValue(), 0.25f * -0.75f + 0.5f);
  EXPECT_FLOAT_EQ(target.y->getValue(), 0.25f * 1.4f + 0.5f);
  // Reading the trace also empties it, so each later check sees only newer events.
  EXPECT_EQ(target.recorder->trace(), "ProbeChanged@0:0 ProbeChanged@0:0") << "only the probe so far";
  EXPECT_EQ(target.document->presetName, "");
  EXPECT_EQ(target.document->mapState.sources().size(), 1u);

  ASSERT_TRUE(drainMessageQueue());
  // Old content goes before new content arrives, and VoiceMapReplaced follows once the three
  // waypoints are in. The numbers in brackets are the removed indices added by DocumentRecorder.
  EXPECT_EQ(target.recorder->trace(),
            "SourceRemoved(0)@0:0 WaypointRemoved(0)@0:0 WaypointAdded@0:0 WaypointAdded@0:0 WaypointAdded@0:0 "
            "VoiceMapReplaced@0:0 LatencyOptionChanged RealtimeSetupChanged InputAdjustmentChanged");
  const VoiceDocument& document = *target.document;
  EXPECT_EQ(document.presetName, "Full Preset");
  EXPECT_EQ(document.mapState.sources().size(), 3u);
  EXPECT_EQ(test::numbersOf(document.mapState), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(document.realtimeLatencyOption, "Lower Latency");
  EXPECT_FALSE(document.useRealtimeLatency);
  EXPECT_EQ(document.mapState.probeRadius, 0.125);
  EXPECT_EQ(*document.mapState.transform, *test::makeFullDocument()->mapState.transform);

  // The after-apply call is delayed, so draining the queue is not enough; the loop has to be
  // pumped until it arrives.
  ASSERT_TRUE(pumpUntil([&] { return !order.empty(); }));
  EXPECT_EQ(order, (std::vector<std::string>{"after apply: Full Preset"}));
  EXPECT_TRUE(target.recorder->trace().empty());
}

// One missing parameter leaves the other alone too: x is given but must keep its default, while
// the rest of the preset is still applied.
TEST(PresetApply, WithoutBothParametersTheProbeIsLeftAlone) {
  Target target;
  ASSERT_TRUE(applyPresetDocument(*target.document, readFull(), {target.x.get(), nullptr}, {}).wasOk());
  EXPECT_EQ(target.x->getValue(), 0.5f);
  EXPECT_EQ(target.y->getValue(), 0.5f);
  ASSERT_TRUE(drainMessageQueue());
  EXPECT_EQ(target.document->presetName, "Full Preset");
}

TEST(PresetApply, ATargetDestroyedBeforeThePostedCallsRunIsNeverTouched) {
  Target target;
  bool afterApplyRan = false;
  ASSERT_TRUE(
      applyPresetDocument(*target.document, readFull(), target.parameters(), [&] { afterApplyRan = true; }).wasOk());
  // Same order as in ~Target: recorder, parameters, document. The posted calls are still waiting
  // at this point and must notice that their target has gone.
  target.recorder.reset();
  target.document->mapState.attachProbeParameters(nullptr, nullptr);
  target.document.reset();

  // A second load into a live document marks when the first one's calls
  // would have run.
  Target witness;
  bool witnessDone = false;
  ASSERT_TRUE(
      applyPresetDocument(*witness.document, readFull(), witness.parameters(), [&] { witnessDone = true; }).wasOk());
  // The witness was applied second with the same delay, so once its call has run, the first one's
  // was due as well. Waiting for a call that must not come would otherwise need a guessed timeout.
  ASSERT_TRUE(pumpUntil([&] { return witnessDone; }));
  EXPECT_FALSE(afterApplyRan);
}

TEST(PresetApply, ARefusedDocumentChangesNothing) {
  const auto folder = test::presetDataFolder().getChildFile("bad");
  for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.json")) {
    Target target;
    // Values other than the default 0.5, so a refused document that reset the probe would be
    // noticed.
    target.x->setValueNotifyingHost(0.2f);
    target.y->setValueNotifyingHost(0.7f);
    // Setting the parameters moves the probe and records events; dropping them lets the empty
    // trace below stand for the refused document alone.
    target.recorder->clear();
    bool afterApplyRan = false;
    auto read = test::readBytes(test::fileBytes(file));
    // Copied before `read` is moved into the call; the same message must come back from
    // applyPresetDocument.
    const juce::String reason = read.result.getErrorMessage();
    const auto applied =
        applyPresetDocument(*target.document, std::move(read), target.parameters(), [&] { afterApplyRan = true; });
    EXPECT_TRUE(applied.failed()) << file.getFileName();
    EXPECT_EQ(applied.getErrorMessage(), reason);
    EXPECT_EQ(target.x->getValue(), 0.2f) << file.getFileName();
    EXPECT_EQ(target.y->getValue(), 0.7f);
    // Runs whatever might have been posted, so that a change made on a later turn would show in
    // the checks below.
    ASSERT_TRUE(drainMessageQueue());
    EXPECT_EQ(target.recorder->trace(), "") << file.getFileName();
    EXPECT_EQ(target.document->mapState.sources().size(), 1u);
    EXPECT_EQ(target.document->mapState.sources()[0]->name, "old");
    EXPECT_FALSE(afterApplyRan);
  }
}

}  // namespace
}  // namespace morvanta
