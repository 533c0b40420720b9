// render IN OUT [--option LABEL | --nonrealtime] [--shift N] [--x X --y Y [--hue H]]
//        [--target B.wav] [--model FILE]
//
// Runs the model's synthesis stream and a clone of one of its engine hosts
// offline at 48 kHz, the way the processor's chain does for the chosen
// latency option, and writes OUT as a 48 kHz 32-bit float WAV aligned with
// the input. The voice is the neutral one, a generated voice (--x/--y/--hue)
// or the analysed voice of another recording (--target). Exit codes: 1 usage,
// 2 input (including the model and the target), 3 output.

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/voice/LoadedVoiceModel.h"
#include "engine/voice/VoiceModelTools.h"
#include "runtime/Resampler.h"

namespace {

using namespace morvanta;

constexpr int kUsageError = 1;
constexpr int kInputError = 2;
constexpr int kOutputError = 3;
constexpr double kRate = 48000.0;

struct Options {
  std::string in, out, option = "Highest Quality", target, model;
  bool nonRealtime = false, optionGiven = false;
  int shift = 0;
  bool generated = false;
  float x = 0.5f, y = 0.5f, hue = 0.0f;
  bool xGiven = false, yGiven = false;
};

int usage(const std::string& problem) {
  std::fprintf(stderr,
               "render: %s\nusage: render IN OUT [--option LABEL | --nonrealtime] [--shift N] "
               "[--x X --y Y [--hue H]] [--target B.wav] [--model FILE]\n",
               problem.c_str());
  return kUsageError;
}

int fail(int code, const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "render: %s: %s\n", file.c_str(), reason.c_str());
  return code;
}

bool parseFloat(const char* text, float low, float high, float& value) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= low && v <= high)) return false;
  value = static_cast<float>(v);
  return true;
}

int parse(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--option" && hasValue) {
      o.option = argv[++i];
      o.optionGiven = true;
    } else if (arg == "--nonrealtime") {
      o.nonRealtime = true;
    } else if (arg == "--shift" && hasValue) {
      float v = 0.0f;
      if (!parseFloat(argv[++i], -24.0f, 24.0f, v) || v != std::floor(v))
        return usage("--shift is a whole number from -24 to 24");
      o.shift = static_cast<int>(v);
    } else if ((arg == "--x" || arg == "--y" || arg == "--hue") && hasValue) {
      float v = 0.0f;
      if (!parseFloat(argv[++i], 0.0f, 1.0f, v)) return usage(arg + " lies in 0 … 1");
      if (arg == "--x") o.x = v, o.xGiven = true;
      if (arg == "--y") o.y = v, o.yGiven = true;
      if (arg == "--hue") o.hue = v;
      o.generated = true;
    } else if (arg == "--target" && hasValue) {
      o.target = argv[++i];
    } else if (arg == "--model" && hasValue) {
      o.model = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage("unknown or incomplete option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return usage("give one input and one output file");
  if (o.optionGiven && o.nonRealtime) return usage("--option and --nonrealtime exclude each other");
  if (o.generated && (!o.xGiven || !o.yGiven)) return usage("a generated voice needs --x and --y");
  if (o.generated && !o.target.empty()) return usage("--target and a generated voice exclude each other");
  o.in = positional[0];
  o.out = positional[1];
  return 0;
}

juce::File fileFor(const std::string& path) {
  return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

bool sameFile(const juce::File& a, const juce::File& b) {
  if (a == b) return true;
  std::error_code error;
  return std::filesystem::equivalent(a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

struct Audio {
  std::vector<float> samples;  // mono at 48 kHz
  double sourceRate = 0.0;
  long long replaced = 0;  // non-finite samples set to 0
};

// Reads a file as mono (the channels' mean) at 48 kHz; an empty string on success.
std::string readAudio(const std::string& path, Audio& audio) {
  const juce::File file = fileFor(path);
  if (!file.existsAsFile()) return file.isDirectory() ? "is a folder, not an audio file" : "no such file";
  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
  if (reader == nullptr) return "not an audio file this tool can read";
  const double rate = reader->sampleRate;
  if (!std::isfinite(rate) || rate <= 0.0 || rate > kMaxResampleRate) return "has an unusable sample rate";
  if (reader->lengthInSamples < 0 || static_cast<double>(reader->lengthInSamples) > 3600.0 * rate)
    return "is longer than one hour";
  const auto channels = static_cast<int>(reader->numChannels);
  if (channels < 1 || channels > 64) return "has an unusable channel count";
  const int length = static_cast<int>(reader->lengthInSamples);
  juce::AudioBuffer<float> buffer(channels, std::max(length, 1));
  buffer.clear();
  if (length > 0 && !reader->read(&buffer, 0, length, 0, true, true)) return "cannot be read";
  std::vector<float> mono(static_cast<std::size_t>(length), 0.0f);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < length; ++i) mono[static_cast<std::size_t>(i)] += buffer.getSample(c, i) / channels;
  for (float& v : mono)
    if (!std::isfinite(v)) v = 0.0f, ++audio.replaced;
  audio.sourceRate = rate;
  if (rate == kRate) {
    audio.samples = std::move(mono);
    return {};
  }
  if (!resamplingSupported(1, rate, kRate)) return "its sample rate cannot be converted to 48000 Hz";
  constexpr int kChunk = 4096;
  std::unique_ptr<RateConverter> converter;
  makeResampler(converter, kChunk, 0, rate, kRate);
  if (!converter) return "its sample rate cannot be converted to 48000 Hz";
  const auto outLength = static_cast<std::size_t>(std::llround(length * kRate / rate));
  audio.samples.clear();
  long long fed = 0;
  const long long maxFed = length + converter->latency() + 8LL * kChunk + 64;
  while (audio.samples.size() < outLength && fed < maxFed) {
    for (int i = 0; i < kChunk; ++i) {
      const long long at = fed + i;
      converter->input[static_cast<std::size_t>(i)] = at < length ? mono[static_cast<std::size_t>(at)] : 0.0f;
    }
    fed += kChunk;
    const int produced = converter->process(kChunk);
    const double* out = converter->output();
    for (int i = 0; i < produced && audio.samples.size() < outLength; ++i)
      audio.samples.push_back(static_cast<float>(out[i]));
  }
  audio.samples.resize(outLength, 0.0f);
  return {};
}

std::string defaultModel(const char* argv0) {
  const juce::File exe = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
  const juce::File beside = exe.getParentDirectory().getChildFile("Resources/models/analytic.model");
  if (beside.existsAsFile()) return beside.getFullPathName().toStdString();
  (void)argv0;
  return MORVANTA_DEFAULT_MODEL;
}

int run(const Options& o, const char* argv0) {
  const juce::File inFile = fileFor(o.in), outFile = fileFor(o.out);
  if (sameFile(inFile, outFile)) return fail(kOutputError, o.out, "is the input file");
  Audio input;
  if (const std::string problem = readAudio(o.in, input); !problem.empty()) return fail(kInputError, o.in, problem);
  if (input.replaced > 0)
    std::fprintf(stderr, "render: %s: warning: %lld non-finite samples set to 0\n", o.in.c_str(), input.replaced);

  const std::string modelPath = o.model.empty() ? defaultModel(argv0) : o.model;
  std::string error;
  auto model = LoadedVoiceModel::fromFile(modelPath, &error);
  if (!model) return fail(kInputError, modelPath, "not a usable model (" + error + ")");

  RenderSettings settings;
  settings.option = o.option;
  settings.nonRealtime = o.nonRealtime;
  settings.shift = o.shift;
  if (o.generated) {
    const GeneratedVoice v = computeGeneratedVoice(model->voiceModel(), o.x, o.y, o.hue);
    settings.voiceVector.assign(v.data.begin(), v.data.end());
  } else if (!o.target.empty()) {
    Audio target;
    if (const std::string problem = readAudio(o.target, target); !problem.empty())
      return fail(kInputError, o.target, problem);
    const AnalysedVoice voice =
        analyseVoice(model->voiceModel(), target.samples.data(), static_cast<int>(target.samples.size()));
    if (voice.voicedFrames == 0) return fail(kInputError, o.target, "has no voiced frames");
    settings.voiceVector = voice.vector;
  }

  const RenderResult result =
      renderOffline(*model, input.samples.data(), static_cast<int>(input.samples.size()), settings);
  if (!result.ok) return fail(kInputError, modelPath, "not a usable model (no synthesis stream or host)");

  juce::TemporaryFile temporary(outFile);
  auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
  if (!stream->openedOk())
    return fail(kOutputError, o.out, "cannot be written (" + stream->getStatus().getErrorMessage().toStdString() + ")");
  std::unique_ptr<juce::AudioFormatWriter> writer(
      juce::WavAudioFormat().createWriterFor(stream.get(), kRate, 1, 32, {}, 0));
  if (writer == nullptr) return fail(kOutputError, o.out, "cannot be written as a WAV file");
  stream.release();
  const float* rows[1] = {result.samples.data()};
  if (!result.samples.empty() && !writer->writeFromFloatArrays(rows, 1, static_cast<int>(result.samples.size())))
    return fail(kOutputError, o.out, "write failed");
  writer.reset();
  if (!temporary.overwriteTargetFileWithTemporary()) return fail(kOutputError, o.out, "cannot be replaced");

  float peak = 0.0f;
  for (float v : result.samples) peak = std::max(peak, std::fabs(v));
  const double peakDb = peak > 0.0f ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
  const std::string label = o.nonRealtime ? "non-realtime" : "\"" + o.option + "\"";
  std::printf("%s: %g -> 48000 Hz | %s | shift %+d | delay %d compensated | peak %.1f dBFS\n",
              inFile.getFileName().toStdString().c_str(), input.sourceRate, label.c_str(), o.shift, result.delay,
              peakDb);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int code = parse(argc, argv, options); code != 0) return code;
  return run(options, argv[0]);
}
