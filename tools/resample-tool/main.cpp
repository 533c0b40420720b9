// resample-tool IN OUT --rate R [--quality 0|1|5] [--converter hq|lagrange]
//
// Converts an audio file to another sample rate with the program's own
// converters and writes a 32-bit float WAV. The converter's delay is taken
// out, so input sample k lands at output round(k * R / rate) and the output
// is round(length * R / rate) samples long. OUT is written next to itself
// under a temporary name and renamed when complete, so a failure never
// leaves a partial file. Exit codes: 1 usage, 2 input errors, 3 output errors.

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/LagrangeRateConverter.h"
#include "runtime/Resampler.h"

namespace {

using morvanta::RateConverter;

constexpr int kUsageError = 1;
constexpr int kInputError = 2;
constexpr int kOutputError = 3;
constexpr double kMaxSeconds = 3600.0;
constexpr int kMaxChannels = 64;
constexpr int kHighQualityChunk = 4096;

struct Options {
  std::string in, out;
  int rate = 0;
  int quality = 0;
  bool lagrange = false;
};

int usage(const char* problem) {
  std::fprintf(stderr,
               "resample-tool: %s\nusage: resample-tool IN OUT --rate R [--quality 0|1|5] [--converter hq|lagrange]\n",
               problem);
  return kUsageError;
}

int fail(int code, const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "resample-tool: %s: %s\n", file.c_str(), reason.c_str());
  return code;
}

bool parseInt(const char* text, long low, long high, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Answers 0 when the arguments parse, else the usage exit code.
int parse(int argc, char** argv, Options& options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--rate") {
      if (!hasValue || !parseInt(argv[++i], 1, static_cast<long>(morvanta::kMaxResampleRate), options.rate))
        return usage("--rate needs a whole number of Hz from 1 to 768000");
    } else if (arg == "--quality") {
      if (!hasValue || !parseInt(argv[++i], 0, 5, options.quality) ||
          (options.quality != 0 && options.quality != 1 && options.quality != 5))
        return usage("--quality is 0, 1 or 5");
    } else if (arg == "--converter") {
      const std::string kind = hasValue ? argv[++i] : "";
      if (kind != "hq" && kind != "lagrange") return usage("--converter is hq or lagrange");
      options.lagrange = kind == "lagrange";
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage(("unknown option " + arg).c_str());
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return usage("give one input and one output file");
  if (options.rate == 0) return usage("--rate is required");
  options.in = positional[0];
  options.out = positional[1];
  return 0;
}

std::string hertz(double rate) {
  char text[64];
  std::snprintf(text, sizeof text, "%g Hz", rate);
  return text;
}

juce::File fileFor(const std::string& path) {
  return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

bool sameFile(const juce::File& a, const juce::File& b) {
  if (a == b) return true;
  std::error_code error;
  return std::filesystem::equivalent(a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

// Feeds every channel's converter the same stretch of the input, which is
// followed by silence once the file ends.
class Feed {
 public:
  Feed(juce::AudioFormatReader& reader, std::vector<std::unique_ptr<RateConverter>>& converters)
      : reader_(reader), converters_(converters), block_(static_cast<int>(reader.numChannels), 1) {}

  // Converts the next `count` samples of every channel; answers how many
  // samples each produced (the same for all: they are alike).
  int step(int count) {
    if (block_.getNumSamples() < count) block_.setSize(block_.getNumChannels(), count);
    const juce::int64 fromFile =
        std::max<juce::int64>(0, std::min<juce::int64>(count, reader_.lengthInSamples - position_));
    block_.clear();
    if (fromFile > 0) reader_.read(&block_, 0, static_cast<int>(fromFile), position_, true, true);
    position_ += count;
    int produced = 0;
    for (int c = 0; c < block_.getNumChannels(); ++c) {
      auto& converter = *converters_[static_cast<std::size_t>(c)];
      const float* samples = block_.getReadPointer(c);
      for (int i = 0; i < count; ++i) converter.input[static_cast<std::size_t>(i)] = samples[i];
      produced = converter.process(count);
    }
    return produced;
  }

  juce::int64 position() const { return position_; }

 private:
  juce::AudioFormatReader& reader_;
  std::vector<std::unique_ptr<RateConverter>>& converters_;
  juce::AudioBuffer<float> block_;
  juce::int64 position_ = 0;
};

int run(const Options& options) {
  const juce::File inFile = fileFor(options.in);
  const juce::File outFile = fileFor(options.out);
  if (!inFile.exists()) return fail(kInputError, options.in, "no such file");
  if (inFile.isDirectory()) return fail(kInputError, options.in, "is a folder, not an audio file");
  if (sameFile(inFile, outFile)) return fail(kOutputError, options.out, "is the input file");

  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(inFile));
  if (reader == nullptr) return fail(kInputError, options.in, "not an audio file this tool can read");

  const double sourceRate = reader->sampleRate;
  const double destinationRate = options.rate;
  const auto channels = static_cast<int>(reader->numChannels);
  if (!morvanta::resamplingSupported(1, sourceRate, destinationRate))
    return fail(kInputError, options.in,
                "unsupported rate: cannot convert " + hertz(sourceRate) + " to " + hertz(destinationRate));
  if (channels < 1 || channels > kMaxChannels)
    return fail(kInputError, options.in, "has " + std::to_string(channels) + " channels (1 to 64 are supported)");
  if (reader->lengthInSamples < 0 || static_cast<double>(reader->lengthInSamples) > kMaxSeconds * sourceRate)
    return fail(kInputError, options.in,
                "claims " + std::to_string(reader->lengthInSamples) + " samples, more than one hour");

  // The output is opened first, so that a bad output path fails before any work.
  juce::TemporaryFile temporary(outFile);
  auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
  if (!stream->openedOk())
    return fail(kOutputError, options.out,
                "cannot be written (" + stream->getStatus().getErrorMessage().toStdString() + ")");
  juce::FileOutputStream* rawStream = stream.get();
  std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
      stream.get(), destinationRate, static_cast<unsigned>(channels), 32, {}, 0));
  if (writer == nullptr) return fail(kOutputError, options.out, "cannot be written as a WAV file");
  stream.release();  // the writer owns it now

  const double ratio = destinationRate / sourceRate;
  const int chunk = options.lagrange ? std::clamp(static_cast<int>(4000.0 / ratio), 1, 4096) : kHighQualityChunk;
  std::vector<std::unique_ptr<RateConverter>> converters;
  for (int c = 0; c < channels; ++c) {
    if (options.lagrange) {
      converters.push_back(std::make_unique<morvanta::LagrangeRateConverter>(sourceRate, destinationRate));
    } else {
      converters.emplace_back();
      morvanta::makeResampler(converters.back(), chunk, options.quality, sourceRate, destinationRate);
      if (converters.back() == nullptr) return fail(kInputError, options.in, "unsupported rate");
    }
  }
  const int latency = converters.front()->latency();

  // The high-quality converters hold their first output back until they have
  // seen `latency` samples, but their output stream itself is not delayed:
  // silence after the end brings the held-back output out. The Lagrange
  // converter emits at once, with its latency inside the stream; those
  // samples are dropped from the front.
  Feed feed(*reader, converters);
  const auto toDrop = options.lagrange ? static_cast<juce::int64>(std::llround(latency * ratio)) : juce::int64{0};
  const auto length = static_cast<juce::int64>(std::llround(static_cast<double>(reader->lengthInSamples) * ratio));
  const juce::int64 maxFed = reader->lengthInSamples + latency + 4 * static_cast<juce::int64>(chunk) + 64;

  juce::int64 seen = 0;     // outputs produced so far
  juce::int64 written = 0;  // outputs written to OUT
  std::vector<const float*> rows(static_cast<std::size_t>(channels));
  std::vector<std::vector<float>> floats(static_cast<std::size_t>(channels));
  int produced = feed.step(chunk);
  for (;;) {
    const juce::int64 begin = std::max<juce::int64>(0, toDrop - seen);
    const juce::int64 count = std::min<juce::int64>(produced - begin, length - written);
    if (count > 0) {
      for (int c = 0; c < channels; ++c) {
        auto& row = floats[static_cast<std::size_t>(c)];
        const double* out = converters[static_cast<std::size_t>(c)]->output() + begin;
        row.assign(out, out + count);
        rows[static_cast<std::size_t>(c)] = row.data();
      }
      if (!writer->writeFromFloatArrays(rows.data(), channels, static_cast<int>(count)))
        return fail(kOutputError, options.out, "write failed");
      written += count;
    }
    seen += produced;
    if (written >= length || feed.position() >= maxFed) break;
    produced = feed.step(chunk);
  }
  if (written < length) return fail(kOutputError, options.out, "the converter gave too few samples");
  if (!writer->flush() || rawStream->getStatus().failed())
    return fail(kOutputError, options.out,
                "write failed (" + rawStream->getStatus().getErrorMessage().toStdString() + ")");
  writer.reset();
  if (!temporary.overwriteTargetFileWithTemporary()) return fail(kOutputError, options.out, "cannot be replaced");

  std::printf("%s: %g Hz, %d ch, %lld samples -> %s: %d Hz, %lld samples, delay compensated %d input samples\n",
              options.in.c_str(), sourceRate, channels, static_cast<long long>(reader->lengthInSamples),
              options.out.c_str(), options.rate, static_cast<long long>(length), latency);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = parse(argc, argv, options); status != 0) return status;
  return run(options);
}
