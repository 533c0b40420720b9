// The generated voice in the processor, with the shipped model: the voice
// that the timbre editor keeps as a source, and the engine conditioned with
// it while generateMode is on (the timbre editor's values, read on every
// tick), heard in the live output.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "processor/ModelChangeEvents.h"
#include "processor/PointSourceNode.h"
#include "processor/VoiceModelTree.h"
#include "processor/VoiceProcessor.h"
#include "runtime/EventBus.h"
#include "support/MessagePump.h"
#include "support/VoiceMeasures.h"
#include "voiceprocessor/ProcessorHarness.h"

namespace morvanta {
namespace {

const juce::File kShipped(MORVANTA_RESOURCES_DIR "/models/analytic.model");
// The stored hashes of the shipped model's middle voice (see the file).
const juce::File kGolden(MORVANTA_TEST_DATA_DIR "/generated-voice/analytic-model.txt");
// Set to write the hashes of the current model instead of checking them
// (scripts/update-generated-voice-hash.sh).
constexpr const char* kUpdateVariable = "MORVANTA_UPDATE_GENERATED_VOICE_HASH";

// 64-bit FNV-1a over bytes.
struct Fnv1a {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  void add(std::uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  // A float as its four bytes, least significant first.
  void add(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) add(static_cast<std::uint8_t>(bits >> shift));
  }
};

juce::String hex(std::uint64_t value) {
  return juce::String::toHexString(static_cast<juce::int64>(value)).paddedLeft('0', 16);
}

juce::String fileHash(const juce::File& file) {
  juce::MemoryBlock bytes;
  EXPECT_TRUE(file.loadFileAsData(bytes));
  Fnv1a h;
  for (std::size_t i = 0; i < bytes.getSize(); ++i) h.add(static_cast<std::uint8_t>(bytes[i]));
  return hex(h.hash);
}

juce::String voiceHash(const PointSourceNode& voice) {
  Fnv1a h;
  for (float v : voice.data) h.add(v);
  for (float v : voice.reducedData) h.add(v);
  return hex(h.hash);
}

// The shipped model, read in place (no user copy).
void loadShipped(VoiceProcessor& processor) {
  const juce::Result loaded = processor.loadModel(ModelFileLocations{juce::File(), kShipped}, checkVoiceModelTree);
  ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
}

std::array<float, TimbreExchange::kSize> heard(VoiceProcessor& processor, std::uint64_t* publications = nullptr) {
  std::array<float, TimbreExchange::kSize> timbre{};
  const std::uint64_t count = processor.timbreExchange().read(timbre);
  if (publications != nullptr) *publications = count;
  return timbre;
}

std::array<float, TimbreExchange::kSize> asTimbre(const std::vector<float>& values) {
  std::array<float, TimbreExchange::kSize> timbre{};
  for (std::size_t i = 0; i < timbre.size() && i < values.size(); ++i) timbre[i] = values[i];
  return timbre;
}

// Mixing passes of the voice map (it mixes the scene its render thread drew
// last, so a pass may find none yet).
void mixAgain(VoiceProcessor& processor) {
  auto& map = processor.services().mapModel();
  for (int i = 0; i < 20; ++i) {
    map.probeChanged();
    map.timerCallback();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void setGenerator(VoiceDocument& document, float x, float y, float hue) {
  document.generatorX = x;
  document.generatorY = y;
  document.generatorHue = hue;
}

TEST(GeneratedVoiceInProcessorTest, NoVoiceBeforeAModelAndTheShippedModelsVoiceHasItsShape) {
  ASSERT_TRUE(kShipped.existsAsFile());
  auto processor = test::makeStandaloneProcessor();
  EXPECT_EQ(processor->makeGeneratedVoice(0.5f, 0.5f, 0.0f), nullptr);
  loadShipped(*processor);
  const auto voice = processor->makeGeneratedVoice(0.5f, 0.5f, 0.0f);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->data.size(), 128u);
  EXPECT_EQ(voice->reducedData.size(), 4u);
  for (float v : voice->data) EXPECT_TRUE(std::isfinite(v));
  for (float v : voice->reducedData) EXPECT_TRUE(std::isfinite(v));
  // Out-of-range values are the nearest ends, NaN is 0; other values make
  // other voices.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::array<float, 3> given;
    std::array<float, 3> same;
  } rows[] = {{{nan, 0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}},
              {{7.0f, -3.0f, 2.0f}, {1.0f, 0.0f, 1.0f}},
              {{0.25f, nan, -nan}, {0.25f, 0.0f, 0.0f}}};
  for (const auto& row : rows) {
    const auto a = processor->makeGeneratedVoice(row.given[0], row.given[1], row.given[2]);
    const auto b = processor->makeGeneratedVoice(row.same[0], row.same[1], row.same[2]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->data, b->data) << row.given[0] << ", " << row.given[1] << ", " << row.given[2];
    EXPECT_EQ(a->reducedData, b->reducedData);
  }
  EXPECT_NE(processor->makeGeneratedVoice(0.9f, 0.5f, 0.0f)->data, voice->data);
  EXPECT_NE(processor->makeGeneratedVoice(0.5f, 0.9f, 0.0f)->data, voice->data);
  EXPECT_NE(processor->makeGeneratedVoice(0.5f, 0.5f, 0.6f)->data, voice->data);
}

// The middle voice is the same in every call and every process: its hash is
// the one a previous process stored with the hash of the model file it used.
TEST(GeneratedVoiceInProcessorTest, TheMiddleVoiceIsBitIdenticalInEveryCallAndProcess) {
  auto processor = test::makeStandaloneProcessor();
  loadShipped(*processor);
  const auto first = processor->makeGeneratedVoice(0.5f, 0.5f, 0.0f);
  const auto second = processor->makeGeneratedVoice(0.5f, 0.5f, 0.0f);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const juce::String voice = voiceHash(*first);
  EXPECT_EQ(voiceHash(*second), voice);
  const juce::String model = fileHash(kShipped);

  if (std::getenv(kUpdateVariable) != nullptr) {
    const juce::String text =
        "# The shipped model's generated voice at (x, y, hue) = (0.5, 0.5, 0): 64-bit FNV-1a\n"
        "# of its 128 data values and then its 4 reduced values, each float's four bytes\n"
        "# least significant first; and of the model file's bytes it was made with.\n"
        "# Written by scripts/update-generated-voice-hash.sh; run it after changing the model.\n"
        "model " +
        model + "\nvoice " + voice + "\n";
    ASSERT_TRUE(kGolden.getParentDirectory().createDirectory());
    ASSERT_TRUE(kGolden.replaceWithText(text));
    std::printf("wrote %s\n", kGolden.getFullPathName().toRawUTF8());
    return;
  }
  juce::StringPairArray stored;
  juce::StringArray lines;
  lines.addLines(kGolden.loadFileAsString());
  for (const auto& line : lines)
    if (!line.startsWith("#") && line.containsChar(' '))
      stored.set(line.upToFirstOccurrenceOf(" ", false, false), line.fromFirstOccurrenceOf(" ", false, false).trim());
  ASSERT_TRUE(stored.containsKey("voice") && stored.containsKey("model"))
      << "no hashes in " << kGolden.getFullPathName();
  if (stored["model"] != model) {
    FAIL() << "the model file changed since the generated voice's hash was stored (model " << model << ", voice "
           << voice << "); if it changed on purpose, run scripts/update-generated-voice-hash.sh";
  }
  EXPECT_EQ(voice, stored["voice"]) << "the same model file now generates another voice";
}

TEST(GeneratedVoiceConditioningTest, GenerateModeConditionsTheEngineWithTheEditorsVoiceThenWithTheMapAgain) {
  auto processor = test::makeStandaloneProcessor();
  VoiceDocument& document = processor->document();
  document.mapState.addSource(
      std::make_unique<PointSourceNode>(std::vector<float>(128, 0.25f), std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
  ASSERT_TRUE(test::drainMessageQueue());
  ASSERT_TRUE(test::tickMapUntilMixed(*processor));
  const auto mix = asTimbre(processor->services().mapModel().mixedTimbre());
  ASSERT_EQ(heard(*processor), mix);

  // Before a model there is nothing to generate: the exchange keeps the mix.
  document.generateMode = true;
  setGenerator(document, 0.2f, 0.7f, 0.4f);
  processor->timerCallback();
  EXPECT_EQ(heard(*processor), mix);
  // The model generates the voice as soon as it is put to work.
  loadShipped(*processor);
  const auto voice = asTimbre(processor->makeGeneratedVoice(0.2f, 0.7f, 0.4f)->data);
  std::uint64_t count = 0;
  EXPECT_EQ(heard(*processor, &count), voice);

  // The map's mixing goes on, but the engine keeps the generated voice;
  // ticks with unchanged values publish nothing.
  mixAgain(*processor);
  for (int i = 0; i < 5; ++i) processor->timerCallback();
  std::uint64_t now = 0;
  EXPECT_EQ(heard(*processor, &now), voice);
  EXPECT_EQ(now, count);

  // New values (as the editor writes them, without an event) on the next tick.
  setGenerator(document, 0.2f, 0.7f, 0.9f);
  processor->timerCallback();
  EXPECT_EQ(heard(*processor, &now), asTimbre(processor->makeGeneratedVoice(0.2f, 0.7f, 0.9f)->data));
  EXPECT_EQ(now, count + 1);

  // Off: the map's mix again, at once through the mode's event.
  document.generateMode = false;
  postEvent(document, std::make_unique<GenerateModeChangedEvent>(), true);
  ASSERT_TRUE(test::drainMessageQueue());
  EXPECT_EQ(heard(*processor, &now), mix);
  // At least the held-back mix; a mix the map finishes while the queue is
  // drained (late on a slow machine) is published too.
  EXPECT_GE(now, count + 2);
  mixAgain(*processor);
  EXPECT_EQ(heard(*processor, &count), mix);

  // On again with the same values: generated again, once.
  document.generateMode = true;
  processor->timerCallback();
  processor->timerCallback();
  EXPECT_EQ(heard(*processor, &now), asTimbre(processor->makeGeneratedVoice(0.2f, 0.7f, 0.9f)->data));
  EXPECT_EQ(now, count + 1);
}

// A vowel-like tone: 150 Hz with a slow vibrato, its harmonics shaped by
// two resonances (700 and 1200 Hz) over a falling slope.
std::vector<float> voicedTone(int count) {
  const auto resonance = [](double f, double centre, double width) {
    const double d = (f - centre) / width;
    return 1.0 / std::sqrt(1.0 + d * d);
  };
  std::vector<double> amplitude(40);
  for (int h = 1; h <= 40; ++h)
    amplitude[static_cast<std::size_t>(h - 1)] =
        (resonance(150.0 * h, 700.0, 100.0) + 0.7 * resonance(150.0 * h, 1200.0, 120.0) + 0.05) / std::sqrt(h);
  std::vector<float> tone(static_cast<std::size_t>(count));
  double phase = 0.0;
  for (int i = 0; i < count; ++i) {
    const double f = 150.0 * (1.0 + 0.01 * std::sin(2.0 * M_PI * 5.0 * i / 48000.0));
    phase += 2.0 * M_PI * f / 48000.0;
    double v = 0.0;
    for (int h = 1; h <= 40; ++h) v += amplitude[static_cast<std::size_t>(h - 1)] * std::sin(h * phase);
    tone[static_cast<std::size_t>(i)] = static_cast<float>(0.12 * v);
  }
  return tone;
}

// Plays the tone through a processor with the shipped model, generateMode on
// and no voice sources, the worker driven after each block; the generator's
// character x is `x` and becomes `laterX` after `switchAt` samples.
std::vector<float> generatedRun(float x, float laterX, std::size_t switchAt) {
  auto processor = test::makeStandaloneProcessor();
  processor->setSynchronousWorker(true);
  VoiceDocument& document = processor->document();
  document.realtimeLatencyOption = "Highest Quality";
  document.generateMode = true;
  setGenerator(document, x, 0.5f, 0.0f);
  loadShipped(*processor);
  processor->timerCallback();
  processor->prepareToPlay(48000, 128);
  EXPECT_TRUE(processor->chainRunning()) << processor->chainStatus();
  const std::vector<float> input = voicedTone(3 * 48000);
  const std::vector<float> output = test::playSynchronously(*processor, input, [&](std::size_t start) {
    if (start != switchAt) return;
    setGenerator(document, laterX, 0.5f, 0.0f);
    processor->timerCallback();
  });
  EXPECT_EQ(processor->blockPath().underruns(), 0);
  return output;
}

std::vector<float> slice(const std::vector<float>& x, std::size_t from, std::size_t to) {
  return {x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(to)};
}

// x runs from a long vocal tract (formants low) to a short one (formants
// high): the live output's spectrum moves up with it, also when x changes
// while the voice plays.
TEST(GeneratedVoiceConditioningTest, TheLiveOutputFollowsTheGeneratedVoice) {
  const std::size_t never = std::numeric_limits<std::size_t>::max();
  const std::size_t second = 48000;
  const std::vector<float> low = generatedRun(0.0f, 0.0f, never);
  const std::vector<float> high = generatedRun(1.0f, 1.0f, never);
  const std::vector<float> moved = generatedRun(0.0f, 1.0f, second);
  ASSERT_EQ(low.size(), high.size());
  ASSERT_EQ(low.size(), moved.size());
  for (const auto* run : {&low, &high, &moved})
    for (float v : *run) ASSERT_TRUE(std::isfinite(v));

  // The last second, long after the latency and the switch: the energy
  // above the first resonance grows against the energy below it.
  const std::size_t tail = low.size() - second;
  const auto measure = [&](const std::vector<float>& run, double& centroid, double& upper) {
    const std::vector<float> end = slice(run, tail, run.size());
    EXPECT_GT(test::rmsOf(end), 0.01);
    centroid = test::spectralCentroid(end, 48000.0);
    upper = test::bandRatioDb(end, 48000.0, 750.0, 2000.0, 300.0, 750.0);
  };
  double lowCentroid = 0, lowUpper = 0, highCentroid = 0, highUpper = 0, movedCentroid = 0, movedUpper = 0;
  measure(low, lowCentroid, lowUpper);
  measure(high, highCentroid, highUpper);
  measure(moved, movedCentroid, movedUpper);
  EXPECT_GT(highUpper, lowUpper + 2.0) << lowUpper << " dB, " << highUpper << " dB";
  EXPECT_GT(highCentroid, 1.03 * lowCentroid) << lowCentroid << " Hz, " << highCentroid << " Hz";
  EXPECT_NEAR(movedUpper, highUpper, 0.2 * (highUpper - lowUpper)) << movedUpper << " dB";
  EXPECT_NEAR(movedCentroid, highCentroid, 0.2 * (highCentroid - lowCentroid)) << movedCentroid << " Hz";
  // Before the switch the moved run is the low one, sample for sample.
  EXPECT_EQ(slice(moved, 0, second), slice(low, 0, second));
}

// The message thread generates voices from the shared model while the
// worker runs its chain from it and the audio thread plays (also under
// ThreadSanitizer): the output stays finite and the engine reads whole
// voices.
TEST(GeneratedVoiceConditioningTest, GeneratingWhileTheWorkerRunsIsSafe) {
  auto processor = test::makeStandaloneProcessor();
  VoiceDocument& document = processor->document();
  document.realtimeLatencyOption = "Lowest Latency";
  document.generateMode = true;
  loadShipped(*processor);
  processor->timerCallback();
  processor->prepareToPlay(48000, 128);
  ASSERT_TRUE(processor->chainRunning()) << processor->chainStatus();
  std::atomic<bool> finite{true};
  std::atomic<bool> done{false};
  std::thread audio([&] {
    const std::vector<float> input = voicedTone(48000);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start + 128 <= input.size(); start += 128) {
      for (int c = 0; c < 2; ++c) buffer.copyFrom(c, 0, input.data() + start, 128);
      processor->processBlock(buffer, midi);
      for (int i = 0; i < 128; ++i)
        if (!std::isfinite(buffer.getSample(0, i))) finite.store(false);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    done.store(true);
  });
  for (int i = 0; !done.load(); ++i) {
    setGenerator(document, static_cast<float>(i % 11) / 10.0f, static_cast<float>(i % 7) / 6.0f,
                 static_cast<float>(i % 5) / 4.0f);
    if (i % 20 == 19) document.generateMode = !document.generateMode;
    processor->timerCallback();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  audio.join();
  EXPECT_TRUE(finite.load());
}

}  // namespace
}  // namespace morvanta
