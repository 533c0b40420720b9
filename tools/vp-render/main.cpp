// vp-render IN OUT [--preset FILE] [--rate R] [--block N] [--option LABEL] [--realtime on|off]
//           [--mode nonrealtime|realtime-cycle] [--generate X,Y,HUE] [--check-passthrough] [--model FILE]
//
// Plays a WAV file through the voice processor block by block, as an audio
// device at R Hz with N-sample blocks would, and writes channel 0 of the
// output as a 32-bit float WAV of the input's length. Prints one line:
// pre-roll, worker latency, the reported latency, the measured pass-through
// delay, the real-time factor and the underruns. --check-passthrough fails
// unless the output is the input delayed by exactly the reported latency.
// Exit codes: 1 usage, 2 input (the recording, preset or model), 3 output,
// 4 the pass-through check failed.

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "processor/ChainOptions.h"
#include "tools/common/CommandLineValues.h"
#include "tools/common/WavFile.h"
#include "tools/vp-render/ProcessorRender.h"

namespace {

using namespace morvanta;
using tools::parseNumber;

constexpr int kUsageError = 1;
constexpr int kInputError = 2;
constexpr int kOutputError = 3;
constexpr int kCheckFailed = 4;
// 64 << 20 is 67,108,864 bytes. The test in run uses >, so a preset of exactly this size is still
// accepted.
constexpr std::uintmax_t kMaxPresetBytes = std::uintmax_t{64} << 20;

struct Options {
  std::string in, out, preset, model;
  double rate = 0.0;  // 0: the input file's rate
  int block = 512;
  std::string option = "Highest Quality";
  bool realtime = true;
  bool nonRealtimeMode = false;
  std::optional<std::array<float, 3>> generate;
  bool checkPassThrough = false;
};

// Returns the exit code instead of exiting, so parse can print and leave in one statement with
// "return usage(...)". The code is nonzero, which is what makes main stop.
int usage(const std::string& problem) {
  std::fprintf(stderr,
               "vp-render: %s\nusage: vp-render IN OUT [--preset FILE] [--rate R] [--block N] [--option LABEL] "
               "[--realtime on|off] [--mode nonrealtime|realtime-cycle] [--generate X,Y,HUE] "
               "[--check-passthrough] [--model FILE]\n",
               problem.c_str());
  return kUsageError;
}

int fail(int code, const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "vp-render: %s: %s\n", file.c_str(), reason.c_str());
  return code;
}

// Fills `o` while it reads, so after a nonzero return `o` may be half set and must not be used. An
// option given twice keeps the later value. Options and file names may be mixed in any order; only
// the order of the two file names counts.
int parse(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    double v = 0.0;
    // Tested before the missing-value check below, because this option takes no value and may be
    // the last argument.
    if (arg == "--check-passthrough") {
      o.checkPassThrough = true;
    } else if (arg.size() > 1 && arg[0] == '-' && !hasValue) {
      // This branch has to stay ahead of the options that take a value: it guarantees that argv[i
      // + 1] exists for each argv[++i] below. With "in.wav out.wav --rate" the last argument has
      // no follower, so parsing ends here instead of reading past the arguments.
      return usage("unknown or incomplete option " + arg);
    } else if (arg == "--preset") {
      o.preset = argv[++i];
    } else if (arg == "--model") {
      o.model = argv[++i];
    } else if (arg == "--rate") {
      if (!parseNumber(argv[++i], 8000, 384000, true, v)) return usage("--rate is a whole number from 8000 to 384000");
      o.rate = v;
    } else if (arg == "--block") {
      if (!parseNumber(argv[++i], 1, 8192, true, v)) return usage("--block is a whole number from 1 to 8192");
      o.block = static_cast<int>(v);
    } else if (arg == "--option") {
      o.option = argv[++i];
      if (!latencyOptionTexts().contains(juce::String(o.option)))
        return usage("--option is one of " + latencyOptionTexts().joinIntoString(", ").toStdString());
    } else if (arg == "--realtime") {
      const std::string value = argv[++i];
      // The comparison is exact, so "On" or "1" is refused rather than taken as off.
      if (value != "on" && value != "off") return usage("--realtime is on or off");
      o.realtime = value == "on";
    } else if (arg == "--mode") {
      const std::string value = argv[++i];
      if (value != "nonrealtime" && value != "realtime-cycle") return usage("--mode is nonrealtime or realtime-cycle");
      o.nonRealtimeMode = value == "nonrealtime";
    } else if (arg == "--generate") {
      // Parsed into a local first, so o.generate stays empty unless a whole triple was read; an
      // empty optional means that no voice is generated.
      std::array<float, 3> values{};
      if (!tools::parseUnitTriple(argv[++i], values)) return usage("--generate takes X,Y,HUE, each from 0 to 1");
      o.generate = values;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage("unknown option " + arg);
    } else {
      // A lone "-" also lands here, since the option tests ask for more than one character. A file
      // whose name begins with "-" can be given as "./-name.wav".
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return usage("give one input and one output file");
  o.in = positional[0];
  o.out = positional[1];
  return 0;
}

// Two tests, because each misses a case. equivalent() sees through links, hard links included, but
// answers false with an error when a file does not exist, as is usual for a new OUT. Comparing the
// canonical paths then still matches two spellings of one path, such as "a.wav" and "./a.wav".
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

// juce::File wants an absolute path, so a relative one is resolved against the working directory;
// getChildFile takes an absolute path as it is.
juce::File fileFor(const std::string& path) {
  return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

int run(const Options& o) {
  // Comes before anything is read, since writing the result would otherwise replace the recording.
  if (sameFile(o.in, o.out)) return fail(kOutputError, o.out, "is the input file");
  std::string error;
  const auto wav = tools::readWavFile(o.in, error);
  if (!wav) return fail(kInputError, o.in, error);
  const double rate = o.rate > 0.0 ? o.rate : static_cast<double>(wav->sampleRate);
  // Nothing here resamples, so --rate can only confirm the file's rate: a 44100 Hz file with
  // --rate 48000 ends here. Without --rate both sides are the same number and the test passes.
  if (static_cast<double>(wav->sampleRate) != rate)
    return fail(
        kInputError, o.in,
        "is at " + std::to_string(wav->sampleRate) + " Hz, not --rate " + std::to_string(static_cast<int>(rate)));
  // Needed for the rate taken from the file, which has not been through the range given for
  // --rate.
  if (rate < 8000.0 || rate > 384000.0) return fail(kInputError, o.in, "has a sample rate no device runs at");
  // The channels' mean, non-finite samples read as 0.
  std::vector<float> input(wav->frameCount(), 0.0f);
  long long replaced = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Samples are interleaved by frame: in a stereo file, frame 3 of channel 1 is at 3 * 2 + 1 =
    // 7.
    for (int c = 0; c < wav->channels; ++c)
      input[i] += wav->samples[i * static_cast<std::size_t>(wav->channels) + static_cast<std::size_t>(c)];
    input[i] /= static_cast<float>(wav->channels);
    // The test is on the mean, so one NaN channel silences the whole frame: 0.5 and NaN give 0,
    // not 0.25. `replaced` therefore counts frames, and a frame with two bad channels counts once.
    if (!std::isfinite(input[i])) input[i] = 0.0f, ++replaced;
  }
  if (replaced > 0)
    std::fprintf(stderr, "vp-render: %s: warning: %lld non-finite samples set to 0\n", o.in.c_str(), replaced);

  ProcessorRenderSettings settings;
  settings.rate = rate;
  settings.block = o.block;
  settings.option = juce::String(o.option);
  settings.realtimeLatency = o.realtime;
  settings.nonRealtimeMode = o.nonRealtimeMode;
  settings.generate = o.generate;
  if (!o.preset.empty()) {
    const juce::File preset = fileFor(o.preset);
    if (!preset.existsAsFile()) return fail(kInputError, o.preset, "no such file");
    // The size is checked before loading, so an oversized file is never read into memory.
    if (static_cast<std::uintmax_t>(preset.getSize()) > kMaxPresetBytes)
      return fail(kInputError, o.preset, "is too large");
    juce::MemoryBlock bytes;
    if (!preset.loadFileAsData(bytes)) return fail(kInputError, o.preset, "cannot be read");
    const auto* data = static_cast<const std::uint8_t*>(bytes.getData());
    settings.preset.assign(data, data + bytes.getSize());
  }
  const juce::File model = o.model.empty() ? defaultModelFile() : fileFor(o.model);
  if (!model.existsAsFile()) return fail(kInputError, model.getFullPathName().toStdString(), "no such model file");
  // Read where it is: no user copy is made.
  settings.model = ModelFileLocations{juce::File(), model};

  const ProcessorRenderResult result = renderThroughProcessor(input, settings);
  // The result carries only a text, so the file to name is chosen from it: the preset if one was
  // given and the text contains "preset", else the model. Rewording an error in
  // renderThroughProcessor can change which file is named here.
  if (!result.ok)
    return fail(kInputError,
                o.preset.empty() || result.error.find("preset") == std::string::npos
                    ? model.getFullPathName().toStdString()
                    : o.preset,
                result.error);
  // Written before the pass-through check, so the output file is there to look at when that check
  // fails.
  if (!tools::writeWavFile(o.out, static_cast<int>(rate), 1, result.output, error))
    return fail(kOutputError, o.out, error);

  // Compared with the mono mix that was rendered, not with the channels of the file.
  const std::optional<int> delay = passThroughDelay(input, result.output);
  const double seconds = static_cast<double>(input.size()) / rate;
  // The real-time factor is processing time over audio time: 10 s of audio rendered in 2.5 s
  // prints 0.250, and below 1 is faster than real time. An empty recording prints 0 instead of
  // dividing by zero. The temporary string behind c_str() lives until the printf call is complete.
  std::printf("P %d | worker latency %d | reported %d (%.1f ms) | pass-through delay %s | rtf %.3f | underruns %d\n",
              result.preRoll, result.workerLatency, result.reported, 1000.0 * result.reported / rate,
              delay ? std::to_string(*delay).c_str() : "none", seconds > 0.0 ? result.seconds / seconds : 0.0,
              result.underruns);
  // An empty optional differs from every int, so finding no delay at all fails the check too.
  if (o.checkPassThrough && delay != result.reported) {
    std::fprintf(stderr, "vp-render: the output is not the input delayed by the reported %d samples\n",
                 result.reported);
    return kCheckFailed;
  }
  return 0;
}

}  // namespace

// The command line is parsed before JUCE is started, so a usage error costs no start-up and parse
// must not depend on a running message manager. The initialiser outlives the call to run, so the
// JUCE objects made there are gone before JUCE shuts down.
int main(int argc, char** argv) {
  Options options;
  if (const int code = parse(argc, argv, options); code != 0) return code;
  const juce::ScopedJuceInitialiser_GUI juce;
  return run(options);
}
