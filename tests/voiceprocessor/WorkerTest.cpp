/*
 * Exercises the worker thread that runs the engine, first on its own and then inside a processor
 * under load. The direct tests fill the input queue of an AudioBlockPath, post its wake-up and
 * watch the output queue or the stage, with WorkerSignals carrying the settings and averages
 * between the threads. Path and signals are declared before the worker that refers to them, so
 * they outlive it. The exchange and stress tests run a second thread against the test's own and
 * count bad values, which are judged after that thread has been joined.
 */
#include "processor/BackgroundWorker.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/tensor/cpu/PortableBackend.h"
#include "processor/AudioBlockPath.h"
#include "processor/PointSourceNode.h"
#include "processor/TimbreExchange.h"
#include "processor/VoiceProcessor.h"
#include "processor/ModelChangeEvents.h"
#include "runtime/EventBus.h"
#include "runtime/LagrangeRateConverter.h"
#include "support/VoiceStages.h"
#include "voiceprocessor/ProcessorHarness.h"

namespace morvanta {
namespace {

// Both converters go from 48000 to 48000 Hz, so the rate stays the same and the voice stage alone
// sets the timing. stepMs makes an engine step last long enough for a test to catch it running.
ChainStages delayStages(int delay, int stepMs = 0) {
  ChainStages stages;
  stages.voice = std::make_unique<test::DelayStage>(delay, stepMs);
  stages.inStage = std::make_unique<LagrangeRateConverter>(48000.0, 48000.0);
  stages.outStage = std::make_unique<LagrangeRateConverter>(48000.0, 48000.0);
  return stages;
}

TEST(WorkerTest, PrimingStopsAfterTwoSecondsOfZerosFromAMuteEngine) {
  test::MuteStage mute;
  int count = 0;
  int first = 0;
  // The mute stage never answers, so priming has to end at the cap and report failure instead of
  // looping forever.
  EXPECT_FALSE(primeVoiceStage(mute, count, first));
  EXPECT_EQ(count, BackgroundWorker::kPrimingCap);
  test::DelayStage delay(40);
  EXPECT_TRUE(primeVoiceStage(delay, count, first));
  // 48 zeros go in before the first answer, which holds 48 - 40 = 8 samples. The second call
  // overwrites what the first one left in count and first.
  EXPECT_EQ(count, 48);
  EXPECT_EQ(first, 8);
}

TEST(WorkerTest, ARefusedRealtimeStartRunsAtNormalPriorityAndSaysSoOnce) {
  // The start functions are shared by the whole process, so they are copied here and put back
  // below; otherwise later tests would also be refused real-time scheduling.
  const WorkerThreadStarts saved = workerThreadStarts();
  workerThreadStarts().startRealtime = [](juce::Thread&) { return false; };
  AudioBlockPath path;
  WorkerSignals signals;
  path.restart(1 << 14, 0, 0.0f, true);
  testing::internal::CaptureStderr();
  {
    BackgroundWorker first(path, signals, delayStages(0));
    ASSERT_TRUE(first.primeEngine());
    // A refusal is not a failure: start() falls back to a normal thread and still returns true.
    ASSERT_TRUE(first.start());
    for (int i = 0; i < 256; ++i) path.inputQueue().push(0.5f);
    path.wakeUp().post();
    // The deadline turns a worker that delivers nothing into a failed check instead of a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (path.outputQueue().size() < 256 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(path.outputQueue().size(), 256u);  // passed through
    // Stopped before the second worker starts, because both use the same path and its queues.
    first.stop();
    BackgroundWorker second(path, signals, delayStages(0));
    ASSERT_TRUE(second.start());
  }
  const std::string said = testing::internal::GetCapturedStderr();
  workerThreadStarts() = saved;
  const std::string line = "Engine thread: real-time scheduling refused; running at normal priority\n";
  // find gives npos, the largest size_t, when the line is absent, so this comparison fails unless
  // the line was printed. The next check searches from one character past that hit for a repeat.
  EXPECT_LE(said.find(line), said.size());
  EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << said;  // once per process
}

TEST(WorkerTest, StoppingWaitsForALongEngineStep) {
  AudioBlockPath path;
  WorkerSignals signals;
  // With processing on, the samples go through the voice stage and its 300 ms step instead of
  // being passed by.
  signals.processing.store(true);
  path.restart(1 << 14, 0, 0.0f, true);
  auto stages = delayStages(0, 300);
  // Taken before the stages are moved: the move hands over ownership but the stage stays at the
  // same address, so the pointer holds as long as the worker does.
  auto* stage = static_cast<test::DelayStage*>(stages.voice.get());
  BackgroundWorker worker(path, signals, std::move(stages));
  ASSERT_TRUE(worker.start());
  for (int i = 0; i < 64; ++i) path.inputQueue().push(0.25f);
  path.wakeUp().post();
  while (stage->steps == 0 && worker.isThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A step is running (or done): stop() returns only after it finished.
  worker.stop();
  EXPECT_FALSE(worker.isThreadRunning());
  EXPECT_GE(stage->steps, 1);
}

TEST(WorkerTest, PitchFramesAreShiftedAndMoveTheAverages) {
  AudioBlockPath path;
  WorkerSignals signals;
  signals.pitchShift.store(12.0);
  signals.inputVoicing.store(0.0);
  signals.inputNote.store(0.0);
  // Never started: notePitchFrame is called directly, so the averages change on the test's own
  // thread.
  BackgroundWorker worker(path, signals, delayStages(0));
  float value = 220.0f;
  bool logarithmic = false;
  worker.notePitchFrame(value, logarithmic, true);
  // Twelve semitones double the frequency, 220 to 440 Hz, which is MIDI note 69. Both averages
  // start at zero and move a tenth of the way: 0.1 * 1 for the voicing and 0.1 * 69 = 6.9 for the
  // note.
  EXPECT_NEAR(value, 440.0f, 1e-3f);
  EXPECT_NEAR(signals.inputVoicing.load(), 0.1, 1e-6);
  EXPECT_NEAR(signals.inputNote.load(), 6.9, 1e-5);  // the shifted note 69, a tenth of it
  // A frame without a pitch is skipped and poisons nothing.
  value = -1.0f;
  worker.notePitchFrame(value, logarithmic, true);
  EXPECT_EQ(value, -1.0f);
  EXPECT_NEAR(signals.inputNote.load(), 6.9, 1e-5);
}

TEST(TimbreExchangeTest, ReadersAlwaysSeeOneWholePublication) {
  TimbreExchange exchange;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::array<float, TimbreExchange::kSize> values{};
    for (int round = 1; round <= 20000; ++round) {
      // One value fills the whole set, so a read that mixes two rounds shows up as an element that
      // differs from the first.
      values.fill(static_cast<float>(round));
      exchange.publish(values);
    }
    done.store(true);
  });
  long torn = 0;
  std::array<float, TimbreExchange::kSize> seen{};
  while (!done.load()) {
    exchange.read(seen);
    for (float v : seen) torn += v != seen[0] ? 1 : 0;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  // After the join the count equals the number of publish calls, and the last round is what
  // remains readable.
  EXPECT_EQ(exchange.read(seen), 20000u);
  EXPECT_EQ(seen[5], 20000.0f);
}

// The audio thread at pace while the message thread rebuilds chains,
// changes the state, sources, gain and pitch, and swaps models.
TEST(WorkerStressTest, RebuildsAndSwapsWhileAudioRuns) {
  auto owned = test::makeStandaloneProcessor();
  VoiceProcessor& processor = *owned;
  processor.useModel(test::testModel(nullptr, 64));
  processor.prepareToPlay(48000, 128);
  std::atomic<bool> stop{false};
  std::atomic<long> nonFinite{0};
  std::thread audio([&] {
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    const auto signal = test::testSignal(128);
    while (!stop.load()) {
      // Filled again for each block because processBlock writes its output into the same buffer.
      for (int c = 0; c < 2; ++c) buffer.copyFrom(c, 0, signal.data(), 128);
      processor.processBlock(buffer, midi);
      for (int i = 0; i < 128; ++i) nonFinite += std::isfinite(buffer.getSample(0, i)) ? 0 : 1;
      // 128 samples at 48000 Hz last about 2.667 ms, so blocks come at roughly the pace of a
      // device.
      std::this_thread::sleep_for(std::chrono::microseconds(2667));
    }
  });
  // Saved before the loop changes the document, so loading it every twentieth round throws the
  // settings back to the start.
  juce::MemoryBlock state;
  processor.getStateInformation(state);
  for (int i = 0; i < 200; ++i) {
    processor.document().useRealtimeLatency = (i % 2) == 0;
    // The gain runs from -3 to 3 and the pitch shift from -2 to 2. Their periods of 7 and 5
    // rounds, against 2 for the latency switch, keep the combinations changing.
    processor.document().inputGain = (i % 7) - 3.0;
    processor.document().inputPitchShift = (i % 5) - 2.0;
    postEvent(processor.document(), std::make_unique<InputAdjustmentChangedEvent>(), false);
    processor.restartChain();
    if (i % 20 == 0) processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    if (i % 25 == 0)
      processor.document().mapState.addSource(
          std::make_unique<PointSourceNode>(std::vector<float>(128, 0.1f), std::vector<float>(4, 0.0f)));
    // Rounds 0, 40, 80, 120 and 160 bring in models with delays of 32, 72, 112, 152 and 192, so
    // the latency changes along with the model.
    if (i % 40 == 0) processor.useModel(test::testModel(nullptr, 32 + i));
    // Lets the message loop run briefly so that posted work is carried out between rebuilds, while
    // audio goes on.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
  }
  stop.store(true);
  // Joined before the processor is destroyed, since the audio thread uses it by reference.
  audio.join();
  EXPECT_EQ(nonFinite.load(), 0);
  EXPECT_TRUE(processor.chainRunning());
}

}  // namespace
}  // namespace morvanta
