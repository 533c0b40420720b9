/*
 * Plays test signals through a complete VoiceProcessor and checks what comes out: silence while no
 * chain runs, the input delayed by exactly the reported latency while no source is enabled, and
 * processed sound once one is. The usual order is to set the document, hand over a model, call
 * prepareToPlay and confirm chainRunning before playing, because the latency is fixed by the chain
 * that was built from those settings. The same processors are then used to check state loading,
 * MIDI learning and the text of the status view, where deferred work has to be drained or ticked
 * before its effect can be read.
 */
#include "processor/VoiceProcessor.h"

#include <gtest/gtest.h>

#include "engine/tensor/cpu/PortableBackend.h"
#include "processor/ModelChangeEvents.h"
#include "processor/PointSourceNode.h"
#include "processor/PresetDocument.h"
#include "processor/ProcessorStatusView.h"
#include "runtime/EventBus.h"
#include "support/MessagePump.h"
#include "support/VoiceStages.h"
#include "voiceprocessor/ProcessorHarness.h"

namespace morvanta {
namespace {

// The unnamed namespace is one and the same throughout a translation unit, so the status view test
// in the second namespace block at the end can call this too.
std::unique_ptr<VoiceProcessor> makeProcessor() { return test::makeStandaloneProcessor(); }

TEST(VoiceProcessorTest, BuildsAsTheStandaloneProcessor) {
  auto processor = makeProcessor();
  EXPECT_EQ(processor->getName(), "Morvanta");
  EXPECT_EQ(processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
  EXPECT_TRUE(processor->document().useRealtimeLatency);
  EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
  EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
  EXPECT_EQ(processor->getTotalNumInputChannels(), 2);
  ASSERT_NE(processor->probeX(), nullptr);
  EXPECT_EQ(processor->probeX()->getParameterID(), "probeX");
  EXPECT_EQ(processor->probeY()->getParameterID(), "probeY");
  EXPECT_EQ(processor->probeX()->range.start, 0.0f);
  EXPECT_EQ(processor->probeX()->range.end, 1.0f);
  EXPECT_EQ(processor->document().mapState.probeXParameter(), processor->probeX());

  // Input and output must match: mono to mono is accepted. Replacing just the input set in place
  // then gives stereo to mono, which is refused.
  juce::AudioProcessor::BusesLayout layout;
  layout.inputBuses.add(juce::AudioChannelSet::mono());
  layout.outputBuses.add(juce::AudioChannelSet::mono());
  EXPECT_TRUE(processor->checkBusesLayoutSupported(layout));
  layout.inputBuses.getReference(0) = juce::AudioChannelSet::stereo();
  EXPECT_FALSE(processor->checkBusesLayoutSupported(layout));
}

TEST(VoiceProcessorTest, SilentBeforeAModelAndWithAModelThatCannotRun) {
  auto processor = makeProcessor();
  // Preparing without a model must not fail: playing still works, gives zeros, and modelStatus()
  // holds the reason.
  processor->prepareToPlay(48000, 128);
  auto run = test::playThrough(*processor, test::testSignal(4096), 128);
  for (float s : run.left) ASSERT_EQ(s, 0.0f);
  EXPECT_FALSE(processor->chainRunning());
  EXPECT_EQ(processor->modelStatus(), "no model loaded");

  // The device is already prepared, so handing over the model tries to build a chain at once. This
  // model's engine yields nothing, so the build is given up, chainStatus() says why and the output
  // stays silent.
  processor->useModel(test::testModel(nullptr, 0, true));
  EXPECT_FALSE(processor->chainRunning());
  EXPECT_EQ(processor->chainStatus(), "the engine produced no output");
  run = test::playThrough(*processor, test::testSignal(1024), 128);
  for (float s : run.left) ASSERT_EQ(s, 0.0f);

  // A device set-up out of range: no chain, and the status says why.
  processor->useModel(test::testModel(nullptr));
  // The model itself is usable here, so the rate alone stops the chain. The status must quote the
  // rejected rate.
  processor->prepareToPlay(400000, 128);
  EXPECT_FALSE(processor->chainRunning());
  EXPECT_TRUE(processor->chainStatus().contains("400000 Hz")) << processor->chainStatus();
}

// The comparison is exact, not approximate: with no source enabled the samples must pass the
// worker unchanged at all three device rates, so a gain, a filter or a conversion on that path
// would fail here. Block sizes from 64 to 1024 and both settings of the realtime switch vary the
// pre-roll.
TEST(VoiceProcessorTest, WithoutEnabledSourcesTheOutputIsTheInputDelayedByTheReportedLatency) {
  const struct {
    double rate;
    int block;
    const char* option;
    bool realtime;
  } cases[] = {
      {48000, 128, "Lowest Latency", true}, {48000, 512, "Highest Quality", true},
      {44100, 64, "Higher Quality", true},  {96000, 1024, "Lower Latency", true},
      {48000, 256, "Lowest Latency", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, block " << c.block << ", " << c.option << c.realtime);
    auto processor = makeProcessor();
    // The options go into the document before the chain is built, since prepareToPlay below has to
    // size the pre-roll from them.
    processor->document().realtimeLatencyOption = c.option;
    processor->document().useRealtimeLatency = c.realtime;
    postEvent(processor->document(), std::make_unique<InputAdjustmentChangedEvent>(), false);
    processor->useModel(test::testModel(nullptr, 100));
    processor->prepareToPlay(c.rate, c.block);
    ASSERT_TRUE(processor->chainRunning()) << processor->chainStatus();
    const int latency = processor->getLatencySamples();
    // The reported latency has two parts: the pre-roll, which depends on rate, block size and
    // mode, and the delay of the worker's own stages.
    EXPECT_EQ(latency, processor->preRoll() + processor->workerLatency());
    EXPECT_EQ(processor->preRoll(), preRollSamples(c.rate, c.block, c.realtime, false));

    // The signal is eight blocks longer than the latency, so the loop below compares eight blocks
    // of real signal and not just the leading zeros.
    const auto input = test::testSignal(static_cast<std::size_t>(latency + 8 * c.block));
    const auto run = test::playThrough(*processor, input, c.block);
    EXPECT_EQ(processor->blockPath().underruns(), 0);
    for (std::size_t i = 0; i < input.size(); ++i) {
      // With a latency of 1000, for example, samples 0 to 999 must be zero and sample 1000 must
      // equal input[0]. An error of one sample in the reported latency fails the test.
      const float expected = i < static_cast<std::size_t>(latency) ? 0.0f : input[i - static_cast<std::size_t>(latency)];
      ASSERT_EQ(run.left[i], expected) << "sample " << i;
      ASSERT_EQ(run.right[i], run.left[i]);
    }
  }
}

TEST(VoiceProcessorTest, OfflineTheBlockWaitsForTheWorkerAndTheDelayIsTheReportedLatency) {
  for (const double rate : {44100.0, 48000.0}) {
    SCOPED_TRACE(rate);
    auto processor = makeProcessor();
    // Set before prepareToPlay because the pre-roll is computed differently offline: the expected
    // value below passes true as the last argument of preRollSamples.
    processor->setNonRealtime(true);
    processor->useModel(test::testModel(nullptr, 100));
    processor->prepareToPlay(rate, 512);
    ASSERT_TRUE(processor->chainRunning()) << processor->chainStatus();
    EXPECT_EQ(processor->preRoll(), preRollSamples(rate, 512, true, true));
    const int latency = processor->getLatencySamples();
    const auto input = test::testSignal(static_cast<std::size_t>(latency + 4096));
    // No waiting here: the block procedure itself waits for the worker.
    const auto run = test::playThrough(*processor, input, 512, false);
    for (std::size_t i = 0; i < input.size(); ++i) {
      const float expected = i < static_cast<std::size_t>(latency) ? 0.0f : input[i - static_cast<std::size_t>(latency)];
      ASSERT_EQ(run.left[i], expected) << "sample " << i;
    }
  }
}

// The synchronous drive of an offline run: the worker's cycles run on the
// calling thread after each block, so two runs give the same bits.
std::vector<float> synchronousRun(const std::vector<float>& input) {
  auto processor = makeProcessor();
  // Chosen before the chain is built. Without a free-running worker thread, the moment at which a
  // block's output becomes available no longer depends on scheduling.
  processor->setSynchronousWorker(true);
  // An enabled source makes the worker process the signal. Without it the runs would just compare
  // delayed input and say nothing about the engine path.
  processor->document().mapState.addSource(
      std::make_unique<PointSourceNode>(std::vector<float>(128, 0.3f), std::vector<float>(4, 0.0f)));
  processor->useModel(test::testModel(nullptr, 200));
  processor->prepareToPlay(44100, 128);
  EXPECT_TRUE(processor->chainRunning());
  const std::vector<float> output = test::playSynchronously(*processor, input);
  EXPECT_EQ(processor->blockPath().underruns(), 0);
  return output;
}

TEST(VoiceProcessorTest, SynchronousOfflineRunsAreBitIdentical) {
  const auto input = test::testSignal(44100);
  const auto first = synchronousRun(input);
  const auto second = synchronousRun(input);
  // The sizes are checked first because std::equal with three iterators reads as many elements
  // from the second range as the first one has.
  ASSERT_EQ(first.size(), second.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
  // Two silent runs would also be identical, so the summed squares prove that there was sound to
  // compare. The loop also keeps the samples finite and within -1 to 1.
  double energy = 0.0;
  for (float s : first) {
    ASSERT_TRUE(std::isfinite(s));
    ASSERT_LE(std::abs(s), 1.0f);
    energy += static_cast<double>(s) * s;
  }
  EXPECT_GT(energy, 1.0);
}

TEST(VoiceProcessorTest, TheWorkerLatencyIncludesTheEnginesDelayLessItsDroppedFirstOutput) {
  auto processor = makeProcessor();
  processor->useModel(test::testModel(nullptr, 1000));
  processor->prepareToPlay(48000, 512);
  ASSERT_TRUE(processor->chainRunning());
  EXPECT_EQ(processor->preRoll(), 752);
  // The delay stage answers after 1008 zeros with 8 samples: 2 + 2 + 1008 - 8.
  EXPECT_EQ(processor->workerLatency(), 1004);
  // Together 1756 samples, about 36.6 ms at 48 kHz.
  EXPECT_EQ(processor->getLatencySamples(), 752 + 1004);
}

TEST(VoiceProcessorTest, ARealtimeSetupChangeRebuildsTheChain) {
  auto processor = makeProcessor();
  processor->useModel(test::testModel(nullptr, 0));
  processor->prepareToPlay(48000, 512);
  EXPECT_EQ(processor->preRoll(), 752);
  // Changing the field alone is not what the test relies on; the event after it tells the
  // processor to rebuild.
  processor->document().useRealtimeLatency = false;
  // The rebuild is finished when postEvent returns, since the new values are read on the next
  // lines without running the message loop. The pre-roll grows from 752 to 3152 samples, which is
  // 2400 more, or 50 ms at 48 kHz.
  postEvent(processor->document(), std::make_unique<RealtimeSetupChangedEvent>(), false);
  EXPECT_TRUE(processor->chainRunning());
  EXPECT_EQ(processor->preRoll(), 3152);
  EXPECT_EQ(processor->chainOption(), "Highest Quality");
  EXPECT_EQ(processor->getLatencySamples(), 3152 + processor->workerLatency());
}

TEST(VoiceProcessorTest, EnabledSourcesSwitchTheWorkerToProcessing) {
  auto processor = makeProcessor();
  processor->useModel(test::testModel(nullptr, 0));
  processor->prepareToPlay(48000, 128);
  // Added while the chain is already running: the worker must pick up the change without another
  // prepareToPlay. The 128 values are the voice's timbre, all 0.5, which the checks at the end
  // look for.
  processor->document().mapState.addSource(std::make_unique<PointSourceNode>(std::vector<float>(128, 0.5f), std::vector<float>(4, 0.0f)));
  const auto input = test::testSignal(48000);
  const auto run = test::playThrough(*processor, input, 128);
  double energy = 0.0;
  for (float s : run.left) {
    ASSERT_TRUE(std::isfinite(s));
    energy += static_cast<double>(s) * s;
  }
  EXPECT_GT(energy, 1.0);

  // The voice map mixes the single voice on its next ticks.
  ASSERT_TRUE(test::tickMapUntilMixed(*processor));
  // Read only after the map has mixed, as the exchange holds what the map last published. The
  // first value must match the map's mix exactly, while the distance to the voice itself is
  // allowed 1e-4.
  std::array<float, TimbreExchange::kSize> timbre{};
  processor->timbreExchange().read(timbre);
  // The mix at the probe of a single voice is (within the mixer's small
  // regularising terms) that voice.
  EXPECT_EQ(timbre[0], processor->services().mapModel().mixedTimbre()[0]);
  EXPECT_NEAR(timbre[0], 0.5f, 1e-4f);
  EXPECT_NEAR(timbre[127], 0.5f, 1e-4f);
}

TEST(VoiceProcessorTest, StateRoundTripsAndRefusedStateChangesNothing) {
  auto processor = makeProcessor();
  processor->document().presetName = "Mine";
  processor->document().inputGain = 4.0;
  juce::MemoryBlock state;
  processor->getStateInformation(state);
  EXPECT_GT(state.getSize(), 0u);

  auto other = makeProcessor();
  ASSERT_TRUE(other->applyState(state.getData(), static_cast<int>(state.getSize())).wasOk());
  // Loading may leave work for the message thread, so the queue is emptied before the document is
  // checked.
  ASSERT_TRUE(test::drainMessageQueue());
  EXPECT_EQ(other->document().presetName, "Mine");
  EXPECT_EQ(other->document().inputGain, 4.0);

  // The object is never closed, so parsing fails. The size passed on leaves out the terminating
  // zero of the array.
  const char garbage[] = "{\"voice\": 12";
  const juce::Result refused = other->applyState(garbage, static_cast<int>(sizeof garbage) - 1);
  EXPECT_TRUE(refused.failed());
  // Drained again so that a change that was merely postponed by the refused load would show up in
  // the name.
  ASSERT_TRUE(test::drainMessageQueue());
  EXPECT_EQ(other->document().presetName, "Mine");
  // A size of zero counts as success even though the pointer is valid: an empty state is not an
  // error.
  EXPECT_TRUE(other->applyState(state.getData(), 0).wasOk());
}

TEST(VoiceProcessorTest, IncomingMidiReachesTheLearnHookOnTheNextTick) {
  auto processor = makeProcessor();
  std::vector<juce::MidiMessage> seen;
  // The lambda holds a reference to seen, which is declared after the processor and so is
  // destroyed before it. Clearing the hook below ends that use in time.
  processor->midiLearnHook().install([&seen](const juce::MidiMessage& m) { seen.push_back(m); });
  processor->handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 60, 0.5f));
  EXPECT_TRUE(seen.empty());
  processor->timerCallback();
  processor->midiLearnHook().clear();
  // Note 61 arrives after the hook was cleared, so the tick that handles it must leave seen with
  // note 60 alone.
  processor->handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 61, 0.5f));
  processor->timerCallback();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].getNoteNumber(), 60);
}

}  // namespace
}  // namespace morvanta

namespace morvanta {
namespace {

TEST(ProcessorStatusViewTest, ShowsTheModelDeviceChainLoadAndInput) {
  auto processor = makeProcessor();
  {
    // The caller owns the editor. The inner scope deletes it before the second
    // createEditorIfNeeded, because JUCE returns the existing editor while one is still active,
    // and two owners would then delete the same object.
    std::unique_ptr<juce::AudioProcessorEditor> view(processor->createEditorIfNeeded());
    auto* status = dynamic_cast<ProcessorStatusView*>(view.get());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->getWidth(), 860);
    const juce::StringArray lines = status->statusLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("The voice model could not be loaded: ")) << lines[0];
    EXPECT_EQ(lines[1], "No audio device");
    EXPECT_EQ(lines[2], "Silent: no processing chain is running.");
  }
  processor->setDeviceDescription("JACK, system, 48000 Hz, 128 samples");
  processor->useModel(test::testModel(nullptr, 0));
  processor->prepareToPlay(48000, 128);
  std::unique_ptr<juce::AudioProcessorEditor> view(processor->createEditorIfNeeded());
  const juce::StringArray lines = static_cast<ProcessorStatusView*>(view.get())->statusLines();
  EXPECT_EQ(lines[0], "The voice model is loaded.");
  EXPECT_EQ(lines[1], "JACK, system, 48000 Hz, 128 samples");
  const int latency = processor->getLatencySamples();
  // The time is worked out from the device rate and shown with one decimal: 480 samples at 48000
  // Hz would read 10.0 ms.
  EXPECT_EQ(lines[2], "Latency option: Highest Quality, " + juce::String(latency) + " samples (" +
                          juce::String(1000.0 * latency / 48000.0, 1) + " ms)");
  EXPECT_TRUE(lines[3].startsWith("Processing load: "));
  // No block has been processed since prepareToPlay, so the level is still zero.
  EXPECT_EQ(lines[4], "Input level: 0.000");
}

}  // namespace
}  // namespace morvanta
