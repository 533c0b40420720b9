// voicemap_render PRESET.json OUT.png [--size WxH] [--passes N]
//
// Renders the voice map of a preset: reads the preset with the preset reader
// (nothing is applied anywhere), lays its voices out (the statistics step,
// then N layout passes, by default until the layout settles, at most 2000),
// mixes at the preset's probe and writes the map image as a PNG (860 x 560
// unless --size says otherwise; 4..8192 on each axis). OUT is replaced whole
// or not at all. Prints "entries N, passes P, movement M, render T ms"
// (P: the passes after the statistics step; M: the last pass's movement).
// Exit codes: 0 done, 1 a preset that cannot be read or an image that cannot
// be written, 2 usage errors.

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/AtomicFile.h"
#include "processor/PresetDocument.h"
#include "ui/voicemap/MapImagePng.h"
#include "ui/voicemap/MapImageRenderer.h"
#include "ui/voicemap/VoiceMapModel.h"

namespace {

constexpr int kFileError = 1;
constexpr int kUsageError = 2;
constexpr int kMaxPasses = 2000;
// The map layout has settled below this movement (as the model's timer sees it).
constexpr double kSettled = static_cast<double>(1e-7f);
// Refinement ticks after the layout, as the model's timer runs them: the
// probe's view of the voices is smoothed over these.
constexpr int kRefinements = 10;

struct Options {
  std::string preset, out;
  int width = 860, height = 560;
  int passes = -1;  // until settled
};

int usage(const char* problem) {
  std::fprintf(stderr, "voicemap_render: %s\nusage: voicemap_render PRESET.json OUT.png [--size WxH] [--passes N]\n",
               problem);
  return kUsageError;
}

bool parseInt(const std::string& text, long low, long high, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end != text.c_str() + text.size() || parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  return parseInt(text.substr(0, x), morvanta::mapimage::minimumSize, morvanta::mapimage::maximumSize, width) &&
         parseInt(text.substr(x + 1), morvanta::mapimage::minimumSize, morvanta::mapimage::maximumSize, height);
}

bool parseOptions(int argc, char** argv, Options& options, const char*& problem) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--size") {
      if (!hasValue || !parseSize(argv[++i], options.width, options.height)) {
        problem = "--size wants WxH, each 4..8192";
        return false;
      }
    } else if (arg == "--passes") {
      if (!hasValue || !parseInt(argv[++i], 0, kMaxPasses, options.passes)) {
        problem = "--passes wants a count of 0..2000";
        return false;
      }
    } else if (arg.rfind("--", 0) == 0) {
      problem = "unknown option";
      return false;
    } else if (positional == 0) {
      options.preset = arg;
      ++positional;
    } else if (positional == 1) {
      options.out = arg;
      ++positional;
    } else {
      problem = "too many arguments";
      return false;
    }
  }
  if (positional != 2) {
    problem = "PRESET.json and OUT.png are needed";
    return false;
  }
  return true;
}

int render(const Options& options) {
  using namespace morvanta;
  juce::MemoryBlock bytes;
  const juce::File presetFile = juce::File::getCurrentWorkingDirectory().getChildFile(options.preset);
  if (!presetFile.existsAsFile() || !presetFile.loadFileAsData(bytes)) {
    std::fprintf(stderr, "voicemap_render: %s: cannot be read\n", options.preset.c_str());
    return kFileError;
  }
  PresetReadResult read = readPresetDocument(bytes.getData(), static_cast<std::int64_t>(bytes.getSize()));
  if (!read.ok()) {
    std::fprintf(stderr, "voicemap_render: %s: error: %s\n", options.preset.c_str(),
                 read.result.getErrorMessage().toRawUTF8());
    return kFileError;
  }
  for (const auto& warning : read.warnings)
    std::fprintf(stderr, "voicemap_render: %s: warning: %s\n", options.preset.c_str(), warning.toRawUTF8());

  // The staged document's map state, with probe parameters of its own set
  // to the preset's probe.
  VoiceMapStateNode& state = read.document->mapState;
  juce::AudioParameterFloat probeX{juce::ParameterID{"probeX", 1}, "Probe X", {0.0f, 1.0f}, 0.5f};
  juce::AudioParameterFloat probeY{juce::ParameterID{"probeY", 1}, "Probe Y", {0.0f, 1.0f}, 0.5f};
  state.attachProbeParameters(&probeX, &probeY);
  state.setProbePosition(read.probe.x, read.probe.y, state.probeRadius);

  int passes = 0;
  {
    VoiceMapModel model(state);
    model.stopTimer();  // the passes run here, not on a timer
    const int limit = options.passes < 0 ? kMaxPasses : options.passes;
    while (passes < limit && (options.passes >= 0 || model.changeMeasure() > kSettled)) {
      model.runLayoutPass();
      ++passes;
    }
    for (int tick = 0; tick < kRefinements; ++tick) model.mixAndPublish();

    juce::Image image;
    const auto start = std::chrono::steady_clock::now();
    const bool rendered = renderMapImage(*model.renderThread().scene(), options.width, options.height, image);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    juce::MemoryBlock png;
    if (!rendered || !encodeMapImagePng(image, png)) {
      std::fprintf(stderr, "voicemap_render: %s: the image could not be made\n", options.out.c_str());
      state.attachProbeParameters(nullptr, nullptr);
      return kFileError;
    }
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(options.out);
    if (const juce::Result written = writeFileAtomically(out, png); written.failed()) {  // says why on stderr
      state.attachProbeParameters(nullptr, nullptr);
      return kFileError;
    }
    std::printf("entries %d, passes %d, movement %g, render %.2f ms\n", static_cast<int>(model.entries().size()),
                passes, model.changeMeasure(), ms);
  }
  state.attachProbeParameters(nullptr, nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const char* problem = nullptr;
  if (!parseOptions(argc, argv, options, problem)) return usage(problem);
  const juce::ScopedJuceInitialiser_GUI juce;  // the model is a timer on the message thread
  return render(options);
}
