/*
 * Renders a signal offline through a complete voice processor, and holds set-up steps that other
 * tools can call too. The render applies the preset, puts the latency settings and an optional
 * generated voice on top, loads the model, prepares the processor and then feeds it the input
 * block by block. Document changes reach the processor as messages, so the message loop is run
 * between these steps, which ties the code to the JUCE message thread. A separate comparison finds
 * the delay of an output that repeats its input exactly.
 */
#include "tools/vp-render/ProcessorRender.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>

#include "app/ApplicationSettings.h"
#include "engine/ops/VoiceModelNode.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/LoadedVoiceModel.h"
#include "engine/voice/VoiceModelTools.h"
#include "processor/ModelChangeEvents.h"
#include "processor/PointSourceNode.h"
#include "processor/VoiceModelTree.h"
#include "processor/VoiceProcessor.h"
#include "runtime/EventBus.h"

namespace morvanta {
namespace {

// Delivers the document's queued change messages (the processor mirrors
// document values on the message thread).
void deliverMessages() {
  // Several short turns, because handling one message can post another.
  auto* messages = juce::MessageManager::getInstance();
  for (int i = 0; i < 5; ++i) messages->runDispatchLoopUntil(1);
}

// Runs the message loop until the voice map has mixed a timbre for the
// engine (its first value not 0), at most about ten seconds.
void awaitMixedTimbre(VoiceProcessor& processor) {
  // Starts as zeros, the value that counts as not mixed yet. A timeout returns just like a
  // success, so the caller goes on either way.
  std::array<float, TimbreExchange::kSize> timbre{};
  const auto end = juce::Time::getMillisecondCounter() + 10000u;
  while (juce::Time::getMillisecondCounter() < end) {
    processor.timbreExchange().read(timbre);
    if (timbre[0] != 0.0f) return;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
  }
}

}  // namespace

// A failed step fills error and returns early; ok is set only at the very end. settings.block must
// be at least 1, or the loop would not advance. The output is as long as the input and still
// contains the processor's latency.
ProcessorRenderResult renderThroughProcessor(const std::vector<float>& input, const ProcessorRenderSettings& settings) {
  ProcessorRenderResult result;
  // Settings without a file: an offline run reads and writes none of the user's.
  ApplicationSettings settingsStore{juce::File(), juce::File()};
  ProcessorServiceSetup setup;
  // The setup holds a bare pointer, so settingsStore is declared before the processor and outlives
  // it.
  setup.settings = &settingsStore;
  juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
  auto processor = std::make_unique<VoiceProcessor>(std::make_unique<PortableBackend>(), std::move(setup));
  // The type applies to processors constructed from here on, so it is reset at once.
  juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);

  if (!settings.preset.empty()) {
    const juce::Result applied =
        processor->applyState(settings.preset.data(), static_cast<int>(settings.preset.size()));
    if (applied.failed()) {
      result.error = "the preset was refused: " + applied.getErrorMessage().toStdString();
      return result;
    }
    // The preset reaches the document through the message loop; the
    // settings below go on top of it, not under it.
    deliverMessages();
  }
  setLatencySettings(*processor, settings.realtimeLatency, settings.option);
  deliverMessages();
  if (settings.generate && !addGeneratedVoice(*processor, settings.model.resource, *settings.generate, result.error))
    return result;

  // In synchronous mode this thread runs the worker's cycles itself, once before the first block
  // and again after each one. Otherwise the loop never calls them.
  const bool synchronous = !settings.nonRealtimeMode;
  processor->setNonRealtime(settings.nonRealtimeMode);
  processor->setSynchronousWorker(synchronous);
  const juce::Result loaded = processor->loadModel(settings.model, checkVoiceModelTree);
  if (loaded.failed()) {
    result.error = "the model cannot be used: " + loaded.getErrorMessage().toStdString();
    return result;
  }
  processor->prepareToPlay(settings.rate, settings.block);
  if (!processor->chainRunning()) {
    result.error = "no processing chain runs: " + processor->chainStatus().toStdString();
    return result;
  }
  result.preRoll = processor->preRoll();
  result.workerLatency = processor->workerLatency();
  result.reported = processor->getLatencySamples();
  result.option = processor->chainOption();

  const auto started = std::chrono::steady_clock::now();
  if (synchronous) processor->runWorkerCycles();
  juce::AudioBuffer<float> buffer(2, settings.block);
  juce::MidiBuffer midi;
  result.output.reserve(input.size());
  for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(settings.block)) {
    // The last block may be short: 1000 samples in blocks of 512 give 512 and 488.
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(settings.block), input.size() - at));
    buffer.setSize(2, n, false, false, true);
    // processBlock works in place, so the input is copied in afresh for each block. Both channels
    // get the same signal and only channel 0 is kept.
    for (int c = 0; c < 2; ++c) buffer.copyFrom(c, 0, input.data() + at, n);
    processor->processBlock(buffer, midi);
    if (synchronous) processor->runWorkerCycles();
    result.output.insert(result.output.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.underruns = static_cast<int>(processor->blockPath().underruns());
  processor->releaseResources();
  result.ok = true;
  return result;
}

// Both fields are written before either event is posted, so a handler finds the two new values
// together. The caller has to run the message loop afterwards for the change to arrive.
void setLatencySettings(VoiceProcessor& processor, bool realtimeLatency, const juce::String& option) {
  VoiceDocument& document = processor.document();
  document.useRealtimeLatency = realtimeLatency;
  document.realtimeLatencyOption = option;
  postEvent(document, std::make_unique<LatencyOptionChangedEvent>(), false);
  postEvent(document, std::make_unique<RealtimeSetupChangedEvent>(), false);
}

juce::File defaultModelFile() {
  const juce::File exe = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
  const juce::File beside = exe.getParentDirectory().getChildFile("Resources/models/analytic.model");
  // The fallback path is fixed at build time and returned without a check that the file exists.
  return beside.existsAsFile() ? beside : juce::File(MORVANTA_DEFAULT_MODEL);
}

bool addGeneratedVoice(VoiceProcessor& processor, const juce::File& model, const std::array<float, 3>& values,
                       std::string& error) {
  std::string why;
  // This copy of the model only computes the voice; the processor gets its own through loadModel.
  auto loaded = LoadedVoiceModel::fromFile(model.getFullPathName().toStdString(), &why);
  if (loaded == nullptr) {
    error = "the model cannot generate a voice: " + why;
    return false;
  }
  const GeneratedVoice voice = computeGeneratedVoice(loaded->voiceModel(), values[0], values[1], values[2]);
  processor.document().mapState.addSource(
      std::make_unique<PointSourceNode>(std::vector<float>(voice.data.begin(), voice.data.end()),
                                        std::vector<float>(voice.reduced.begin(), voice.reduced.end())));
  deliverMessages();
  awaitMixedTimbre(processor);
  return true;
}

// Samples are compared exactly, so even a slight gain change gives no delay. Input 0, 1, 2, 0 and
// output 0, 0, 0, 1 first sound at 1 and 3, and the result is 2.
std::optional<int> passThroughDelay(const std::vector<float>& input, const std::vector<float>& output) {
  if (input.size() != output.size()) return std::nullopt;
  std::size_t firstIn = 0, firstOut = 0;
  while (firstIn < input.size() && input[firstIn] == 0.0f) ++firstIn;
  while (firstOut < output.size() && output[firstOut] == 0.0f) ++firstOut;
  if (firstIn == input.size()) {
    // Silence in: only silence out is a pass-through (of any delay).
    return firstOut == output.size() ? std::optional<int>(0) : std::nullopt;
  }
  if (firstOut < firstIn) return std::nullopt;
  // An output that stays silent yields its full length as the delay. The test above keeps the
  // unsigned subtraction from wrapping.
  const std::size_t delay = firstOut == output.size() ? output.size() : firstOut - firstIn;
  for (std::size_t i = 0; i < output.size(); ++i) {
    const float expected = i < delay ? 0.0f : input[i - delay];
    if (output[i] != expected) return std::nullopt;
  }
  return static_cast<int>(delay);
}

}  // namespace morvanta
