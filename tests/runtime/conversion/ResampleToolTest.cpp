// Runs the resample-tool program on real voice recordings and on files made
// here. The recordings come from Debian packages that scripts/install-deps.sh
// and .ci/run install (alsa-utils, puredata-doc).

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/SignalMeasures.h"

namespace morvanta {
namespace {

const char* const kFemaleVoice = "/usr/share/sounds/alsa/Front_Center.wav";  // 48 kHz
const char* const kMaleVoice = "/usr/share/puredata/doc/sound/voice.wav";    // 44.1 kHz

// What one run of the tool left behind. The tests expect exit code 0 for success, 1 for wrong
// usage, 2 for a bad input and 3 for a bad output.
struct Result {
  int exitCode;
  std::string output;
};

// Runs the tool to its end and collects what it printed. ChildProcess captures standard output and
// standard error together by default, so error lines and normal lines land in the same string.
Result runTool(const juce::StringArray& args) {
  juce::StringArray command(RESAMPLE_TOOL);
  command.addArray(args);
  juce::ChildProcess process;
  EXPECT_TRUE(process.start(command));
  // Reading comes before waiting: a child that fills the pipe while nobody reads it would block
  // and never finish.
  const juce::String output = process.readAllProcessOutput();
  EXPECT_TRUE(process.waitForProcessToFinish(120000));
  return {static_cast<int>(process.getExitCode()), output.toStdString()};
}

// A decoded file, with one vector of samples per channel. The defaults, rate 0 and no channels,
// mean that the file could not be read.
struct Audio {
  double rate = 0.0;
  int bits = 0;
  bool floating = false;
  std::vector<std::vector<float>> channels;
};

// Reads a whole file into memory. An unreadable file gives the default Audio and no test failure
// here, so callers check the channel count before they index.
Audio readAudio(const juce::File& file) {
  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
  Audio audio;
  if (reader == nullptr) return audio;
  audio.rate = reader->sampleRate;
  audio.bits = static_cast<int>(reader->bitsPerSample);
  audio.floating = reader->usesFloatingPointData;
  juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
  reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
  for (int c = 0; c < buffer.getNumChannels(); ++c)
    audio.channels.emplace_back(buffer.getReadPointer(c), buffer.getReadPointer(c) + buffer.getNumSamples());
  return audio;
}

// Writes a 24-bit file. There must be at least one channel, and all must be as long as the first,
// whose size is used for every row. The writer completes the file when it is destroyed on return,
// so the tool can open it right after the call.
void writeWav(const juce::File& file, double rate, const std::vector<std::vector<float>>& channels) {
  auto stream = std::make_unique<juce::FileOutputStream>(file);
  ASSERT_TRUE(stream->openedOk());
  // The writer takes over the stream, hence the release.
  std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
      stream.release(), rate, static_cast<unsigned>(channels.size()), 24, {}, 0));
  ASSERT_NE(writer, nullptr);
  std::vector<const float*> rows;
  for (const auto& channel : channels) rows.push_back(channel.data());
  ASSERT_TRUE(writer->writeFromFloatArrays(rows.data(), static_cast<int>(rows.size()),
                                           static_cast<int>(channels.front().size())));
}

// A 16-bit mono WAV header with a chosen rate and data size, followed by
// `actualBytes` bytes of silence.
void writeRawWav(const juce::File& file, std::uint32_t rate, std::uint32_t claimedBytes, int actualBytes) {
  juce::MemoryOutputStream out;
  out.write("RIFF", 4);
  // The RIFF size counts all that follows its own field: 36 bytes of header plus the data, so 2000
  // data bytes give 2036. The largest claim used here, 0xFFFFFF00, gives 0xFFFFFF24 and still fits
  // in 32 bits; the cast to int keeps the bits.
  out.writeInt(static_cast<int>(36 + claimedBytes));
  out.write("WAVEfmt ", 8);
  out.writeInt(16);
  out.writeShort(1);
  out.writeShort(1);
  out.writeInt(static_cast<int>(rate));
  // Bytes per second: one channel of two bytes per sample.
  out.writeInt(static_cast<int>(rate * 2));
  out.writeShort(2);
  out.writeShort(16);
  out.write("data", 4);
  // Takes the claimed size, not the real one, so that a header can promise more data than the file
  // holds.
  out.writeInt(static_cast<int>(claimedBytes));
  for (int i = 0; i < actualBytes; ++i) out.writeByte(0);
  ASSERT_TRUE(file.replaceWithData(out.getData(), out.getDataSize()));
}

class ResampleToolTest : public testing::Test {
 protected:
  void SetUp() override {
    // A unique name: CTest runs these tests in parallel processes, and a name
    // checked for being free can be taken by another process before use.
    folder_ = juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("resample-tool-test-" + juce::Uuid().toString());
    ASSERT_TRUE(folder_.createDirectory());
  }
  // Runs after a failed assertion too, so a broken test leaves no folder behind.
  void TearDown() override { folder_.deleteRecursively(); }

  juce::String path(const char* name) const { return folder_.getChildFile(name).getFullPathName(); }
  juce::File file(const char* name) const { return folder_.getChildFile(name); }

  // Converts `source` to `rate` and back to its own rate, then checks that
  // it comes back aligned and with at least `minimumSnr` dB.
  void expectRoundTrip(const char* source, int rate, double minimumSnr) {
    ASSERT_TRUE(juce::File(source).existsAsFile())
        << source << " is missing: install the packages in scripts/debian-packages.txt";
    const Audio original = readAudio(juce::File(source));
    // The comparisons below look at the first channel alone, so the recording has to be mono.
    ASSERT_EQ(original.channels.size(), 1u);
    const Result there = runTool({source, path("there.wav"), "--rate", juce::String(rate)});
    ASSERT_EQ(there.exitCode, 0) << there.output;
    const Result back = runTool({path("there.wav"), path("back.wav"), "--rate", juce::String(original.rate)});
    ASSERT_EQ(back.exitCode, 0) << back.output;
    const Audio audio = readAudio(file("back.wav"));
    EXPECT_EQ(audio.rate, original.rate);
    ASSERT_EQ(audio.channels.size(), 1u);
    // snrDb stops at the shorter signal, so a lost or added tail has to be caught here.
    ASSERT_EQ(audio.channels.front().size(), original.channels.front().size());

    // Alignment is checked apart from quality. snrDb subtracts sample by sample, so a shift would
    // show there as noise without telling its cause.
    EXPECT_NEAR(test::crossCorrelationPeak(original.channels.front(), audio.channels.front(), 20), 0, 1);
    const double snr = snrDb(original.channels.front(), audio.channels.front());
    std::printf("[figures] %s %g -> %d -> %g Hz: SNR %.1f dB\n", source, original.rate, rate, original.rate, snr);
    EXPECT_GE(snr, minimumSnr);
  }

  // Ratio of the reference's energy to the energy of the difference, in dB: a difference with a
  // ten-thousandth of the energy gives 40. The 1e-30 floor keeps the division defined for an exact
  // copy. A silent reference gives minus infinity and so fails any minimum.
  static double snrDb(const std::vector<float>& reference, const std::vector<float>& copy) {
    double signal = 0.0, noise = 0.0;
    for (std::size_t i = 0; i < std::min(reference.size(), copy.size()); ++i) {
      signal += static_cast<double>(reference[i]) * reference[i];
      noise += (static_cast<double>(reference[i]) - copy[i]) * (static_cast<double>(reference[i]) - copy[i]);
    }
    return 10.0 * std::log10(signal / std::max(noise, 1e-30));
  }

  // Leaves nothing but the files the test made itself.
  void expectOnly(const std::vector<juce::String>& names) {
    // Folders count as well, but their contents are not searched. Equal counts plus every found
    // name being listed make the two sets the same, as long as `names` has no duplicates.
    const auto found = folder_.findChildFiles(juce::File::findFilesAndDirectories, false);
    EXPECT_EQ(found.size(), static_cast<int>(names.size()));
    for (const auto& f : found)
      EXPECT_NE(std::find(names.begin(), names.end(), f.getFileName()), names.end()) << f.getFileName();
  }

  juce::File folder_;
};

// The way down to 44100 drops what lies above 22050 Hz, and the comparison counts that loss as
// noise. The other recording goes up first and keeps its whole band, and it has the higher bound.
TEST_F(ResampleToolTest, FemaleVoiceComesBackAlignedFrom44100) { expectRoundTrip(kFemaleVoice, 44100, 40.0); }

TEST_F(ResampleToolTest, MaleVoiceComesBackAlignedFrom48000) { expectRoundTrip(kMaleVoice, 48000, 60.0); }

TEST_F(ResampleToolTest, WritesFloatWavWithTheDelayTakenOut) {
  // Two channels, each with one click: at k the click lands at round(k d / s).
  const int length = 20000;
  std::vector<std::vector<float>> channels(2, std::vector<float>(length, 0.0f));
  // The clicks sit at different places, so swapped channels would put each one far from where it
  // is expected.
  channels[0][5000] = 0.5f;
  channels[1][12345] = -0.5f;
  writeWav(file("clicks.wav"), 44100, channels);

  struct Row {
    const char* converter;
    int rate;
  };
  // All rows write the same out.wav, so from the second row on the tool also has to replace an
  // existing output.
  for (const Row row : {Row{"hq", 48000}, Row{"lagrange", 48000}, Row{"hq", 16000}, Row{"lagrange", 22050}}) {
    const double ratio = row.rate / 44100.0;
    const Result result =
        runTool({path("clicks.wav"), path("out.wav"), "--rate", juce::String(row.rate), "--converter", row.converter});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const Audio out = readAudio(file("out.wav"));
    EXPECT_EQ(out.rate, row.rate);
    EXPECT_EQ(out.bits, 32);
    EXPECT_TRUE(out.floating);
    ASSERT_EQ(out.channels.size(), 2u);
    // 20000 samples to 48000 Hz are 21768.7, so 21769 are expected; to 16000 Hz they are 7256.2,
    // so 7256.
    const auto expectedLength = static_cast<std::size_t>(std::llround(length * ratio));
    ASSERT_EQ(out.channels[0].size(), expectedLength) << row.converter << " " << row.rate;
    for (int c = 0; c < 2; ++c) {
      // At 48000 Hz the clicks belong at 5442 (from 5442.2) and 13437 (from 13436.7), give or take
      // one sample.
      const int k = c == 0 ? 5000 : 12345;
      const std::vector<double> y(out.channels[static_cast<std::size_t>(c)].begin(),
                                  out.channels[static_cast<std::size_t>(c)].end());
      EXPECT_NEAR(test::subSamplePeak(y), std::round(k * ratio), 1.0)
          << row.converter << " " << row.rate << " ch " << c;
    }

    // "latency in = N" for each converter made, then the summary line.
    const std::string summary = path("clicks.wav").toStdString() + ": 44100 Hz, 2 ch, 20000 samples -> " +
                                path("out.wav").toStdString() + ": " + std::to_string(row.rate) + " Hz, " +
                                std::to_string(expectedLength) + " samples, delay compensated ";
    // Searched for and not compared whole, because latency lines may come before it and the delay
    // figure after it is left open.
    EXPECT_NE(result.output.find(summary), std::string::npos) << result.output;
    const bool highQuality = std::string(row.converter) == "hq";
    std::size_t lines = 0;
    for (std::size_t at = result.output.find("latency in = "); at != std::string::npos;
         at = result.output.find("latency in = ", at + 1))
      ++lines;
    // The high-quality converter prints its latency when it is made, and each of the two channels
    // has its own. The Lagrange converter prints nothing.
    EXPECT_EQ(lines, highQuality ? 2u : 0u) << result.output;
    if (highQuality) {
      EXPECT_LT(result.output.rfind("latency in = "), result.output.find(summary));
    }
  }
  expectOnly({"clicks.wav", "out.wav"});
}

TEST_F(ResampleToolTest, ReportsBadInputAndOutputInOneLine) {
  writeWav(file("good.wav"), 44100, {std::vector<float>(1000, 0.1f)});
  ASSERT_TRUE(file("text.wav").replaceWithText("not audio at all\n"));
  writeRawWav(file("rate0.wav"), 0, 2000, 2000);
  // Claims 4294967040 bytes of data while 2000 follow.
  writeRawWav(file("huge.wav"), 8000, 0xFFFFFF00u, 2000);
  ASSERT_TRUE(file("existing.wav").replaceWithText("keep me"));

  struct Row {
    juce::String in, out;
    juce::StringArray extra;
    int exitCode;
    juce::String blamed;  // the file the error line names
  };
  // Code 2 blames the input and 3 the output. Rate 100 counts against the input, since 44100 / 100
  // = 441. Naming good.wav as its own output counts against the output.
  const Row rows[] = {
      {path("missing.wav"), path("o.wav"), {"--rate", "48000"}, 2, path("missing.wav")},
      {path("text.wav"), path("o.wav"), {"--rate", "48000"}, 2, path("text.wav")},
      {path("rate0.wav"), path("o.wav"), {"--rate", "48000"}, 2, path("rate0.wav")},
      {path("good.wav"), path("o.wav"), {"--rate", "100"}, 2, path("good.wav")},  // beyond 256 : 1
      {path("huge.wav"), path("o.wav"), {"--rate", "48000"}, 2, path("huge.wav")},
      {folder_.getFullPathName(), path("o.wav"), {"--rate", "48000"}, 2, folder_.getFullPathName()},
      {path("good.wav"), path("good.wav"), {"--rate", "48000"}, 3, path("good.wav")},
      {path("good.wav"), path("no-folder/o.wav"), {"--rate", "48000"}, 3, path("no-folder/o.wav")},
  };
  for (const Row& row : rows) {
    juce::StringArray args(row.in, row.out);
    args.addArray(row.extra);
    const Result result = runTool(args);
    EXPECT_EQ(result.exitCode, row.exitCode) << result.output;
    const std::string prefix = "resample-tool: " + row.blamed.toStdString() + ": ";
    // rfind from position 0 can match nowhere but at the start, so this means "begins with".
    EXPECT_EQ(result.output.rfind(prefix, 0), 0u) << result.output;
    // With the prefix at the start, a single newline means that nothing but the error was printed,
    // not even a latency line.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
  // Failures leave neither an output nor a temporary file behind.
  expectOnly({"good.wav", "text.wav", "rate0.wav", "huge.wav", "existing.wav"});

  // A failed run over an existing output leaves it as it was.
  const Result refused = runTool({path("text.wav"), path("existing.wav"), "--rate", "48000"});
  EXPECT_EQ(refused.exitCode, 2);
  // The list check above saw just the name of this file; here its content is checked.
  EXPECT_EQ(file("existing.wav").loadFileAsString(), "keep me");
}

TEST_F(ResampleToolTest, UsageErrorsExitWithOne) {
  // Neither a.wav nor b.wav is a file made here. Code 1, and not 2 for a missing input, shows that
  // the arguments are judged before any file is opened.
  const juce::StringArray cases[] = {
      {},
      {"a.wav", "b.wav"},
      {"a.wav", "--rate", "48000"},
      {"a.wav", "b.wav", "--rate", "fast"},
      {"a.wav", "b.wav", "--rate", "0"},
      {"a.wav", "b.wav", "--rate", "48000", "--quality", "3"},
      {"a.wav", "b.wav", "--rate", "48000", "--converter", "cubic"},
      {"a.wav", "b.wav", "--rate", "48000", "--loud"},
      {"a.wav", "b.wav", "c.wav", "--rate", "48000"},
  };
  for (const auto& args : cases) EXPECT_EQ(runTool(args).exitCode, 1) << args.joinIntoString(" ");
}

}  // namespace
}  // namespace morvanta
