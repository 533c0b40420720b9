// vp-host [--device TYPE] [--option LABEL] [--realtime on|off] [--preset FILE] [--generate X,Y,HUE]
//         [--model FILE] [--seconds S]
//
// Runs the voice processor on a real audio device without a window, the way
// the application's audio device holder does: TYPE's default devices (e.g.
// "JACK", "ALSA"), else the system's default device. Once the processing
// chain runs it prints
//   ready: latency N samples
//   budget: device D (in I, out O) | P p | converters c | engine e | total T samples (X ms) at R Hz, "OPTION"
// where N = p + c + e is what the processor reports and D is what the device
// says its own ports add. It plays until SIGTERM or SIGINT (or for S seconds)
// and ends with one line of underruns, dropped input and device xruns.
// Nothing of the user's settings is read or written; the model is read where
// it is (default: the shipped one).
// Exit codes: 1 usage, 2 input (the preset or model), 3 output (no device
// or no running chain on it).

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ApplicationSettings.h"
#include "app/AudioDeviceHolder.h"
#include "processor/ChainOptions.h"
#include "processor/VoiceModelTree.h"
#include "processor/VoiceProcessor.h"
#include "tools/common/CommandLineValues.h"
#include "tools/vp-render/ProcessorRender.h"

namespace {

using namespace morvanta;

constexpr int kUsageError = 1;
constexpr int kInputError = 2;
constexpr int kOutputError = 3;
constexpr juce::int64 kMaxPresetBytes = juce::int64{64} << 20;
constexpr juce::uint32 kChainWaitMs = 10000;

volatile std::sig_atomic_t stopRequested = 0;
extern "C" void requestStop(int) { stopRequested = 1; }

struct Options {
  juce::String device, preset, model;
  juce::String option{"Highest Quality"};
  bool realtime = true;
  std::optional<std::array<float, 3>> generate;
  double seconds = 0.0;  // 0: until a signal
};

int usage(const std::string& problem) {
  std::fprintf(stderr,
               "vp-host: %s\nusage: vp-host [--device TYPE] [--option LABEL] [--realtime on|off] [--preset FILE] "
               "[--generate X,Y,HUE] [--model FILE] [--seconds S]\n",
               problem.c_str());
  return kUsageError;
}

int fail(int code, const juce::String& what, const juce::String& reason) {
  std::fprintf(stderr, "vp-host: %s: %s\n", what.toRawUTF8(), reason.toRawUTF8());
  return code;
}

int parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.empty() || arg[0] != '-') return usage("unexpected argument " + arg);
    if (i + 1 >= argc) return usage("unknown or incomplete option " + arg);
    const std::string value = argv[++i];
    double v = 0.0;
    if (arg == "--device") {
      o.device = juce::String::fromUTF8(value.c_str());
    } else if (arg == "--preset") {
      o.preset = juce::String::fromUTF8(value.c_str());
    } else if (arg == "--model") {
      o.model = juce::String::fromUTF8(value.c_str());
    } else if (arg == "--option") {
      o.option = juce::String::fromUTF8(value.c_str());
      if (!latencyOptionTexts().contains(o.option))
        return usage("--option is one of " + latencyOptionTexts().joinIntoString(", ").toStdString());
    } else if (arg == "--realtime") {
      if (value != "on" && value != "off") return usage("--realtime is on or off");
      o.realtime = value == "on";
    } else if (arg == "--generate") {
      std::array<float, 3> values{};
      if (!tools::parseUnitTriple(value, values)) return usage("--generate takes X,Y,HUE, each from 0 to 1");
      o.generate = values;
    } else if (arg == "--seconds") {
      if (!tools::parseNumber(value, 0.001, 86400.0, false, v)) return usage("--seconds is from 0.001 to 86400");
      o.seconds = v;
    } else {
      return usage("unknown option " + arg);
    }
  }
  return 0;
}

juce::File fileFor(const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile(path); }

// Runs the message loop until `done` holds or `ms` have passed.
template <typename Done>
bool pumpUntil(Done done, juce::uint32 ms) {
  const juce::uint32 end = juce::Time::getMillisecondCounter() + ms;
  while (!done()) {
    if (juce::Time::getMillisecondCounter() >= end || stopRequested) return false;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
  }
  return true;
}

void printBudget(AudioDeviceHolder& holder, VoiceProcessor& processor) {
  auto* device = holder.audioDeviceManager().getCurrentAudioDevice();
  const int in = device->getInputLatencyInSamples();
  const int out = device->getOutputLatencyInSamples();
  const int reported = processor.getLatencySamples();
  const int converters = processor.workerConverterLatency();
  const int engine = processor.workerLatency() - converters;
  const int total = in + out + reported;
  const double rate = device->getCurrentSampleRate();
  std::printf("ready: latency %d samples\n", reported);
  std::printf(
      "budget: device %d (in %d, out %d) | P %d | converters %d | engine %d | total %d samples (%.1f ms) at %d Hz, "
      "\"%s\"\n",
      in + out, in, out, processor.preRoll(), converters, engine, total, 1000.0 * total / rate, juce::roundToInt(rate),
      processor.chainOption().toRawUTF8());
  std::fflush(stdout);
}

int run(const Options& o) {
  std::vector<std::uint8_t> preset;
  if (o.preset.isNotEmpty()) {
    const juce::File file = fileFor(o.preset);
    if (!file.existsAsFile()) return fail(kInputError, o.preset, "no such file");
    if (file.getSize() > kMaxPresetBytes) return fail(kInputError, o.preset, "is too large");
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes)) return fail(kInputError, o.preset, "cannot be read");
    const auto* data = static_cast<const std::uint8_t*>(bytes.getData());
    preset.assign(data, data + bytes.getSize());
  }
  const juce::File model = o.model.isEmpty() ? defaultModelFile() : fileFor(o.model);
  if (!model.existsAsFile()) return fail(kInputError, model.getFullPathName(), "no such model file");

  // Settings without a file: a headless run leaves the user's set-up alone.
  ApplicationSettings settings{juce::File(), juce::File()};
  AudioDeviceHolder::Options holderOptions;
  holderOptions.loadModel = false;
  holderOptions.deviceType = o.device;
  AudioDeviceHolder holder(settings, holderOptions);
  if (holder.audioDeviceManager().getCurrentAudioDevice() == nullptr)
    return fail(kOutputError, o.device.isEmpty() ? juce::String("audio") : o.device,
                holder.deviceError().isNotEmpty() ? holder.deviceError() : juce::String("no audio device"));

  VoiceProcessor& processor = holder.processor();
  if (!preset.empty()) {
    const juce::Result applied = processor.applyState(preset.data(), static_cast<int>(preset.size()));
    if (applied.failed()) return fail(kInputError, o.preset, "refused: " + applied.getErrorMessage());
    // The preset reaches the document through the message loop; the
    // settings below go on top of it, not under it.
    pumpUntil([] { return false; }, 50);
  }
  setLatencySettings(processor, o.realtime, o.option);
  if (o.generate) {
    std::string error;
    if (!addGeneratedVoice(processor, model, *o.generate, error))
      return fail(kInputError, model.getFullPathName(), error);
  }
  pumpUntil([] { return false; }, 50);  // the document's change messages reach the processor
  const juce::Result loaded = processor.loadModel(ModelFileLocations{juce::File(), model}, checkVoiceModelTree);
  if (loaded.failed()) return fail(kInputError, model.getFullPathName(), loaded.getErrorMessage());
  if (!pumpUntil([&] { return processor.chainRunning(); }, kChainWaitMs))
    return fail(kOutputError, holder.deviceDescription(), "no processing chain runs: " + processor.chainStatus());
  printBudget(holder, processor);

  const double started = juce::Time::getMillisecondCounterHiRes();
  while (stopRequested == 0 && (o.seconds <= 0.0 || juce::Time::getMillisecondCounterHiRes() - started < o.seconds * 1000.0))
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

  auto* device = holder.audioDeviceManager().getCurrentAudioDevice();
  std::printf("stopped: underruns %lld | dropped input %lld | xruns %d\n",
              static_cast<long long>(processor.blockPath().underruns()),
              static_cast<long long>(processor.blockPath().droppedInput()), device != nullptr ? device->getXRunCount() : 0);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int code = parse(argc, argv, options); code != 0) return code;
  std::signal(SIGTERM, requestStop);
  std::signal(SIGINT, requestStop);
  const juce::ScopedJuceInitialiser_GUI juce;
  return run(options);
}
