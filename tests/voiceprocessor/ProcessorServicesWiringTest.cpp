// The processor's message-thread services as the processor drives them: MIDI
// through the processor's own callback, its timer ticks, its document
// events, its state loading and its chain builds. A fake MIDI system and a
// clock of the test's; ticks are called directly.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "app/ApplicationSettings.h"
#include "processor/ModelChangeEvents.h"
#include "processor/PointSourceNode.h"
#include "processor/VoiceProcessor.h"
#include "processor/WaypointNode.h"
#include "services/FakeMidiInputOpener.h"
#include "support/MessagePump.h"
#include "support/VoiceStages.h"
#include "voiceprocessor/ProcessorHarness.h"

namespace morvanta::test {
namespace {

juce::MidiMessage noteOn(int note) { return juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)); }

std::unique_ptr<PointSourceNode> voiceAt(float x, float y, float timbre) {
  return std::make_unique<PointSourceNode>(std::vector<float>(TimbreExchange::kSize, timbre),
                                           std::vector<float>{x, y, 0.1f * x, 0.2f * y});
}

class ProcessorServicesWiringTest : public ::testing::Test {
 protected:
  ProcessorServicesWiringTest() { processor = make(); }
  ~ProcessorServicesWiringTest() override { processor.reset(); }

  std::unique_ptr<VoiceProcessor> make() {
    ProcessorServiceSetup setup;
    setup.settings = &settings;
    setup.midiOpener = std::make_unique<FakeMidiInputOpener>(midi);
    setup.clock = [this] { return now.load(); };
    return makeStandaloneProcessor(std::move(setup));
  }

  // Through the processor's MIDI callback, on a thread of its own as the
  // MIDI thread calls it.
  void sendMidi(const std::vector<juce::MidiMessage>& messages) {
    std::thread midiThread([&] {
      for (const auto& message : messages) processor->handleIncomingMidiMessage(nullptr, message);
    });
    midiThread.join();
  }

  void tick(int count = 1) {
    for (int i = 0; i < count; ++i) processor->timerCallback();
  }

  void addWaypoint(int number, double x, double y, const juce::MidiMessage& binding) {
    auto waypoint = std::make_unique<WaypointNode>();
    waypoint->number = number;
    waypoint->x = x;
    waypoint->y = y;
    waypoint->midiBinding = binding;
    processor->document().mapState.adoptWaypointSilently(std::move(waypoint));
  }

  std::vector<float> exchanged(std::uint64_t* publications = nullptr) {
    std::array<float, TimbreExchange::kSize> values{};
    const std::uint64_t count = processor->timbreExchange().read(values);
    if (publications != nullptr) *publications = count;
    return {values.begin(), values.end()};
  }

  std::string log() { return FakeMidiInputOpener::takeLog(*midi); }

  ApplicationSettings settings{juce::File(), juce::File()};
  std::shared_ptr<FakeMidiInputOpener::Shared> midi = std::make_shared<FakeMidiInputOpener::Shared>();
  std::atomic<std::uint32_t> now{100000};
  std::unique_ptr<VoiceProcessor> processor;
};

TEST_F(ProcessorServicesWiringTest, MidiThroughTheProcessorJumpsAndRunsShortcutsOnTheNextTick) {
  addWaypoint(1, -1.0, 0.5, noteOn(70));
  addWaypoint(2, 1.0, -0.5, noteOn(61));
  settings.setMidiShortcut("PitchUpOneOctave", noteOn(60));
  const juce::Point<double> start = processor->document().mapState.probePosition();

  sendMidi({noteOn(61), noteOn(60)});
  // Nothing happens on the MIDI thread: the messages wait for the tick.
  EXPECT_FALSE(processor->document().mapState.waypoints()[1]->selected);
  EXPECT_EQ(processor->document().inputPitchShift, 0.0);

  tick();
  EXPECT_TRUE(processor->document().mapState.waypoints()[1]->selected);
  EXPECT_EQ(processor->document().inputPitchShift, 12.0);
  const juce::Point<double> probe = processor->document().mapState.probePosition();
  EXPECT_NEAR(probe.x, 0.3 * 1.0 + 0.7 * start.x, 1e-5);
  EXPECT_NEAR(probe.y, 0.3 * -0.5 + 0.7 * start.y, 1e-5);
  tick(40);
  EXPECT_NEAR(processor->document().mapState.probePosition().x, 1.0, 1e-4);
  EXPECT_NEAR(processor->document().mapState.probePosition().y, -0.5, 1e-4);
}

TEST_F(ProcessorServicesWiringTest, TheLearnHookAndNonRealtimeProcessingHoldBackTheShortcuts) {
  settings.setMidiShortcut("PitchUpOneOctave", noteOn(60));
  std::vector<int> captured;
  processor->midiLearnHook().install([&captured](const juce::MidiMessage& m) { captured.push_back(m.getNoteNumber()); });
  sendMidi({noteOn(60), noteOn(62)});
  tick();
  EXPECT_EQ(captured, (std::vector<int>{60, 62}));
  EXPECT_EQ(processor->document().inputPitchShift, 0.0);
  processor->midiLearnHook().clear();

  // Offline, the tick handles nothing; the message waits for realtime.
  processor->setNonRealtime(true);
  sendMidi({noteOn(60)});
  tick(3);
  EXPECT_EQ(processor->document().inputPitchShift, 0.0);
  processor->setNonRealtime(false);
  tick();
  EXPECT_EQ(processor->document().inputPitchShift, 12.0);
  EXPECT_EQ(captured.size(), 2u);
}

TEST_F(ProcessorServicesWiringTest, TheControlDeviceIsTheProcessorsAndOnlyListedDevicesOpen) {
  midi->devices = {"Keys"};
  EXPECT_TRUE(processor->openMidiControlDevice("Keys"));
  EXPECT_EQ(log(), "open Keys, start Keys");
  EXPECT_EQ(midi->lastCallback, &processor->services());
  EXPECT_EQ(processor->openMidiControlDeviceIdentifier(), "Keys");

  // A message from the device reaches the shortcuts.
  settings.setMidiShortcut("PitchUpOneOctave", noteOn(60));
  midi->lastCallback->handleIncomingMidiMessage(nullptr, noteOn(60));
  tick();
  EXPECT_EQ(processor->document().inputPitchShift, 12.0);

  EXPECT_FALSE(processor->openMidiControlDevice("/dev/snd/../../etc/passwd"));
  EXPECT_EQ(log(), "close Keys");
  EXPECT_EQ(processor->openMidiControlDeviceIdentifier(), "");

  settings.setMidiDevice("Keys");
  processor->restoreMidiControlDevice();
  EXPECT_EQ(log(), "open Keys, start Keys");
  processor.reset();
  EXPECT_EQ(log(), "close Keys");
}

TEST_F(ProcessorServicesWiringTest, ALoadedStateSettlesTheGlideAndReopensTheDeviceLater) {
  processor->document().mapState.setProbePosition(1.5, -0.8, 0.3);
  juce::MemoryBlock state;
  processor->getStateInformation(state);

  midi->devices = {"Keys"};
  settings.setMidiDevice("Keys");
  processor = make();
  ASSERT_TRUE(processor->applyState(state.getData(), static_cast<int>(state.getSize())).wasOk());
  EXPECT_EQ(log(), "");
  const juce::Point<double> restored = processor->document().mapState.probePosition();
  EXPECT_NEAR(restored.x, 1.5, 1e-5);
  EXPECT_NEAR(restored.y, -0.8, 1e-5);
  tick(40);
  EXPECT_EQ(processor->document().mapState.probePosition(), restored);
  ASSERT_TRUE(pumpUntil([&] { return processor->services().midiDevice().isOpen(); }, 5000));
  EXPECT_EQ(log(), "open Keys, start Keys");

  // A processor that is gone reopens nothing.
  ASSERT_TRUE(processor->applyState(state.getData(), static_cast<int>(state.getSize())).wasOk());
  processor.reset();
  log();
  const auto end = juce::Time::getMillisecondCounter() + 800;
  pumpUntil([&] { return juce::Time::getMillisecondCounter() > end; });
  EXPECT_EQ(log(), "");
}

TEST_F(ProcessorServicesWiringTest, TheMapsMixedTimbreIsWhatTheEngineHears) {
  std::uint64_t before = 0;
  exchanged(&before);
  auto& map = processor->services().mapModel();
  auto& state = processor->document().mapState;
  state.addSource(voiceAt(0.1f, 0.2f, 1.0f));
  state.addSource(voiceAt(0.9f, 0.8f, 3.0f));
  ASSERT_TRUE(tickMapUntilMixed(*processor));
  std::uint64_t after = 0;
  std::vector<float> heard = exchanged(&after);
  EXPECT_GT(after, before);
  ASSERT_EQ(map.mixedTimbre().size(), heard.size());
  EXPECT_EQ(heard, map.mixedTimbre());
  // Not the mean of the two voices: the mix at the probe.
  EXPECT_NE(heard[0], 2.0f);

  // The probe moves: the map's next tick mixes again and the engine hears it.
  state.setProbePosition(2.0, 1.3, 0.2);
  EXPECT_EQ(map.refinementCountdown(), VoiceMapModel::refinementCount);
  map.timerCallback();
  const std::vector<float> moved = exchanged(&before);
  EXPECT_GT(before, after);
  EXPECT_EQ(moved, map.mixedTimbre());
  EXPECT_NE(moved, heard);
}

TEST_F(ProcessorServicesWiringTest, AdviceReachesTheProcessorsHandlerAndStaysReadable) {
  std::vector<int> told;
  EXPECT_FALSE(processor->lastAdvice().has_value());
  processor->setAdviceHandler([&told](int code) { told.push_back(code); });
  // A quiet voiced input for long enough gives the low-level advice.
  AdviceInputs quiet;
  quiet.voicing = 1.0;
  quiet.meter = 0.01f;
  auto& advice = processor->services().advice();
  for (int i = 0; i < 400 && told.empty(); ++i) advice.tick(quiet, processor->document().mapState, now.load());
  EXPECT_EQ(told, (std::vector<int>{adviceLowLevel}));
  EXPECT_EQ(processor->lastAdvice(), std::optional<int>(adviceLowLevel));
}

TEST_F(ProcessorServicesWiringTest, AChainBuildStartsTheAdviceWindowsAgainOnTheNextTick) {
  processor->useModel(testModel(nullptr, 0));
  processor->prepareToPlay(48000, 256);
  ASSERT_TRUE(processor->chainRunning());
  tick();
  AdviceInputs voiced;
  voiced.voicing = 1.0;
  voiced.meter = 0.2f;
  auto& advice = processor->services().advice();
  for (int i = 0; i < 5; ++i) advice.tick(voiced, processor->document().mapState, now.load());
  ASSERT_EQ(advice.levelEntries(), 5u);
  const int ticks = advice.adviceTicks();

  processor->restartChain();
  EXPECT_EQ(advice.levelEntries(), 5u);  // told on the message thread's next tick
  tick();
  EXPECT_EQ(advice.levelEntries(), 0u);
  EXPECT_EQ(advice.adviceTicks(), ticks + 1);
}

// The engine side takes the timbre while the message thread ticks the
// processor and its map, moves the probe and handles MIDI jumps: every set it
// reads is one whole mixing pass (both voices have one value throughout, so
// a mixed set is one value throughout too).
TEST_F(ProcessorServicesWiringTest, TheEngineReadsWholeTimbresWhileTheMessageThreadTicks) {
  auto& state = processor->document().mapState;
  state.addSource(voiceAt(0.1f, 0.2f, 1.0f));
  state.addSource(voiceAt(0.9f, 0.8f, 3.0f));
  addWaypoint(1, -1.5, 1.0, noteOn(61));
  addWaypoint(2, 1.5, -1.0, noteOn(62));
  processor->useModel(testModel(nullptr, 0));
  processor->prepareToPlay(48000, 256);
  ASSERT_TRUE(tickMapUntilMixed(*processor));

  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::atomic<long> torn{0};
  std::thread engine([&] {
    std::array<float, TimbreExchange::kSize> values{};
    while (!stop.load(std::memory_order_acquire)) {
      processor->timbreExchange().read(values);
      if (std::any_of(values.begin(), values.end(), [&](float v) { return v != values[0]; })) ++torn;
      ++reads;
    }
  });
  std::thread midiThread([&] {
    for (int i = 0; i < 200 && !stop.load(); ++i) {
      processor->handleIncomingMidiMessage(nullptr, noteOn(61 + i % 2));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  auto& map = processor->services().mapModel();
  for (int i = 0; i < 300; ++i) {
    now += 33;
    tick();
    map.timerCallback();
    if (i % 7 == 0) state.setProbePosition(0.01 * (i % 100), -0.005 * (i % 100), 0.2);
  }
  midiThread.join();
  // Keep going until the engine side has read a fair number of sets.
  while (reads.load() < 1000) {
    tick();
    map.timerCallback();
  }
  stop.store(true, std::memory_order_release);
  engine.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GE(reads.load(), 1000);
}

}  // namespace
}  // namespace morvanta::test
