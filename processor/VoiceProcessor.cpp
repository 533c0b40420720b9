/*
 * Connects the host, the document, the services and the model to one chain: an AudioBlockPath fed
 * by the audio thread and a BackgroundWorker that works on its queues. Preparing, a new model or a
 * restart request leads to rebuildChain, which runs under chainLock_ and swaps the worker while
 * the path is stopped. Document values reach the audio thread and the worker as atomics through
 * syncDocumentValues, so runBlock itself takes no lock. Where both locks are held, chainLock_ is
 * taken before statusLock_; keep that order, or two threads can deadlock.
 */
#include "processor/VoiceProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/ApplicationSettings.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/JitBackend.h"
#include "processor/ModelChangeEvents.h"
#include "processor/PresetDocument.h"
#include "processor/ProcessorStatusView.h"
#include "processor/VoiceModelTree.h"
#include "runtime/LagrangeRateConverter.h"
#include "runtime/Resampler.h"

namespace morvanta {
namespace {

std::atomic<int> liveProcessors{0};

// The probe's normalised parameter value is 0.25 * x + 0.5, so the range
// 0...1 reaches map x only from -2 to 2 (the map runs to +-2.15); the
// document clamps to the map, and this is the range stored presets rely on.
juce::AudioParameterFloat* makeProbeParameter(const char* id, const char* name) {
  // The default of 0.5 is the centre of the map: (0.5 - 0.5) / 0.25 = 0. The raw pointer has no
  // owner until addParameter gives it to the processor base.
  return new juce::AudioParameterFloat(juce::ParameterID{id, 1}, name, juce::NormalisableRange<float>(0.0f, 1.0f),
                                       0.5f);
}

ApplicationSettings& settingsOrTheApplications(ApplicationSettings* settings) {
  if (settings != nullptr) return *settings;
  ApplicationSettings* single = ApplicationSettings::getInstance();
  ENGINE_CHECK(single != nullptr, "the settings store is still being made");
  return *single;
}

ProcessorServices::Clock clockOrTheCounter(ProcessorServices::Clock clock) {
  if (clock) return clock;
  return [] { return juce::Time::getApproximateMillisecondCounter(); };
}

// Room in each queue for the pre-roll, several blocks and 100 ms of slack.
std::size_t queueCapacity(int preRoll, int blockSize, double rate) {
  // The block size is raised to at least 1 before the cast, since a negative int would become a
  // huge unsigned value. With no pre-roll, a block of 1 and 48000 Hz the sum is 0 + 8 + 4800 +
  // 8192 = 13000.
  return static_cast<std::size_t>(preRoll) + 8u * static_cast<std::size_t>(std::max(blockSize, 1)) +
         static_cast<std::size_t>(0.1 * rate) + 8192u;
}

}  // namespace

juce::AudioProcessor::BusesProperties VoiceProcessor::voiceBuses() {
  return BusesProperties()
      .withInput("Input", juce::AudioChannelSet::stereo(), true)
      .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

// Listening and the timer start last, because both callbacks dereference services_, which is made
// only after the probe parameters are attached. By then the atomics already hold the document's
// values.
VoiceProcessor::VoiceProcessor(std::unique_ptr<ComputeBackend> backend, ProcessorServiceSetup setup)
    : juce::AudioProcessor(voiceBuses()),
      ModelListener(1, ModelListener::Deferred{}),
      document_(wrapperType == wrapperType_Standalone),
      backend_(backend != nullptr ? std::move(backend) : std::make_unique<JitBackend>()),
      settings_(settingsOrTheApplications(setup.settings)),
      clock_(clockOrTheCounter(std::move(setup.clock))) {
  probeX_ = makeProbeParameter("probeX", "Probe X");
  probeY_ = makeProbeParameter("probeY", "Probe Y");
  addParameter(probeX_);
  addParameter(probeY_);
  signals_.timbre = &timbre_;
  document_.mapState.attachProbeParameters(probeX_, probeY_);
  // The services settle the glide on the probe as it stands now, so they
  // come after the parameters.
  services_ = std::make_unique<ProcessorServices>(document_, settings_, midiLearn_, std::move(setup.midiOpener), clock_);
  services_->setRealtimeSetupHandler([this] { restartChain(); });
  services_->setAdviceHandler([this](int code) {
    // Stored before the handler runs, so lastAdvice() already gives the new code inside it, and
    // the code is kept even when no handler is set.
    lastAdvice_ = code;
    if (onAdvice_) onAdvice_(code);
  });
  // The engine hears the timbre that the voice map mixes at the probe.
  services_->setTimbreListener([this](const std::vector<float>& timbre) { timbre_.publish(timbre); });
  // The listener was attached after the services were made, so the mix they start with is
  // published by hand.
  timbre_.publish(services_->mapModel().mixedTimbre());
  syncDocumentValues();
  liveProcessors.fetch_add(1);
  startListening();
  startTimerHz(30);
}

VoiceProcessor::~VoiceProcessor() {
  // Document events and ticks both use services_, so they must end before it is destroyed.
  stopListening();
  stopTimer();
  // The MIDI device closes with the services, before anything it reaches goes.
  services_.reset();
  {
    const juce::ScopedLock lock(chainLock_);
    // The worker's voice stage came from the model's stage source, so the worker goes first and
    // the model after it.
    stopChain();
    model_.reset();
  }
  document_.mapState.attachProbeParameters(nullptr, nullptr);
  liveProcessors.fetch_sub(1);
}

int VoiceProcessor::liveCount() { return liveProcessors.load(); }

// Mono to mono and stereo to stereo pass. Mono in with stereo out is refused, and so is a disabled
// input, because the two sets must be equal.
bool VoiceProcessor::isBusesLayoutSupported(const BusesLayout& layout) const {
  const auto out = layout.getMainOutputChannelSet();
  if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo()) return false;
  return layout.getMainInputChannelSet() == out;
}

// Sets prepared_, which lets restartChain and useModel rebuild from now on; a model loaded earlier
// gets its first chain here. Unlike those two, it asks the path to reset its fill history.
void VoiceProcessor::prepareToPlay(double sampleRate, int blockSize) {
  const juce::ScopedLock lock(chainLock_);
  hostRate_.store(sampleRate);
  hostBlock_.store(blockSize);
  prepared_.store(true);
  rebuildChain(true);
}

void VoiceProcessor::restartChain() {
  const juce::ScopedLock lock(chainLock_);
  if (prepared_.load()) rebuildChain(false);
}

// Does nothing unless a synchronous chain is in place. Cycles repeat until one returns zero or
// less, and the lock held throughout keeps the worker from being swapped out in between.
void VoiceProcessor::runWorkerCycles() {
  const juce::ScopedLock lock(chainLock_);
  if (worker_ == nullptr || !synchronous_.load()) return;
  while (worker_->runCycle(false) > 0) {
  }
}

// Call with chainLock_ held. The path is switched off before the worker stops, so it is not marked
// as running while nothing serves its queues. Without a worker only that flag changes.
void VoiceProcessor::stopChain() {
  path_.setRunning(false);
  if (worker_ != nullptr) {
    worker_->stop();
    worker_.reset();
  }
}

// Call with chainLock_ held. The steps are: stop, size the pre-roll, build and prime, restart the
// queues, start the worker, and only then mark the path as running. If the set-up, the build or
// the start fails, worker_ ends up null, the worker latencies are 0 and setRunning(true) is not
// reached.
void VoiceProcessor::rebuildChain(bool resetFillHistory) {
  stopChain();
  const double rate = hostRate_.load();
  const int block = hostBlock_.load();
  juce::String reason;
  if (!isUsableDeviceSetup(rate, block)) {
    reason = "the device set-up cannot be used (" + juce::String(rate, 0) + " Hz, " + juce::String(block) +
             " samples)";
    preRoll_ = 0;
    // The queues are sized for a block of 1 at 48000 Hz, not from the rejected rate and block
    // size.
    path_.restart(queueCapacity(0, 1, 48000.0), 0, gainDb_.load(), resetFillHistory);
  } else {
    preRoll_ = preRollSamples(rate, block, useRealtime_.load(), isNonRealtime());
    // The new chain is built (and primed) before anything the audio thread
    // uses is touched.
    std::unique_ptr<BackgroundWorker> worker;
    // Without a model no worker is built, yet the queues are still restarted with this device's
    // pre-roll.
    if (model_ != nullptr) worker = buildProcessingChain(reason);
    path_.restart(queueCapacity(preRoll_, block, rate), preRoll_, gainDb_.load(), resetFillHistory);
    worker_ = std::move(worker);
  }
  bool started = false;
  if (worker_ != nullptr && synchronous_.load()) {
    worker_->prepare();
    started = true;
  } else if (worker_ != nullptr) {
    started = worker_->start();
  }
  if (started) {
    workerLatency_ = worker_->latency();
    workerConverterLatency_ = worker_->converterLatency();
    path_.setRunning(true);
    setLatencySamples(preRoll_ + workerLatency_);
    // The time is stored before the release store to chainBuiltPending_, so a tick that takes the
    // flag with acquire also sees this time.
    lastRestartMs_.store(clock_(), std::memory_order_relaxed);
    chainEverBuilt_.store(true, std::memory_order_relaxed);
    chainBuiltPending_.store(true, std::memory_order_release);
  } else {
    worker_.reset();
    workerLatency_ = 0;
    workerConverterLatency_ = 0;
  }
  const juce::ScopedLock status(statusLock_);
  // Without a model this stays empty, because modelStatus_ already tells why nothing runs.
  chainStatus_ = model_ != nullptr ? reason : juce::String();
}

// Needs chainLock_ held and a non-null model_. Returns a primed worker that is not yet started, or
// null with a reason; it assigns no member, so the caller decides when to swap.
std::unique_ptr<BackgroundWorker> VoiceProcessor::buildProcessingChain(juce::String& reason) {
  const double rate = hostRate_.load();
  const bool nonRealtime = isNonRealtime();
  ChainOptions options;
  {
    // syncDocumentValues may replace the chainOption_ string meanwhile, so it is read under the
    // lock that guards it.
    const juce::ScopedLock status(statusLock_);
    options = chainOptionsFor(chainOption_, useRealtime_.load(), nonRealtime, rate);
  }
  ChainStages stages;
  stages.voice = model_->stages->makeVoiceStage(options, reason);
  if (stages.voice == nullptr) {
    if (reason.isEmpty()) reason = "no synthesis stream for " + options.option;
    return nullptr;
  }
  stages.hostRate = rate;
  stages.cycleSize = options.cycleSize;
  stages.fixedCycles = nonRealtime;
  // Both branches convert from the host rate to 48000 Hz on the way in and back on the way out.
  // Only makeResampler can leave a stage null, so only the offline pair is checked.
  if (!nonRealtime) {
    stages.inStage = std::make_unique<LagrangeRateConverter>(rate, 48000.0);
    stages.outStage = std::make_unique<LagrangeRateConverter>(48000.0, rate);
  } else {
    makeResampler(stages.inStage, BackgroundWorker::kChunkSize, 1, rate, 48000.0);
    makeResampler(stages.outStage, BackgroundWorker::kChunkSize, 1, 48000.0, rate);
    if (stages.inStage == nullptr || stages.outStage == nullptr) {
      reason = "the sample rate cannot be converted";
      return nullptr;
    }
  }
  auto worker = std::make_unique<BackgroundWorker>(path_, signals_, std::move(stages));
  // Priming before the worker is handed over means an engine that yields nothing is reported as a
  // build failure instead of being started.
  if (!worker->primeEngine()) {
    reason = "the engine produced no output";
    return nullptr;
  }
  return worker;
}

void VoiceProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { runBlock(buffer, false); }

void VoiceProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
  runBlock(buffer, true);
}

// Bypass does not skip the path: the flag goes into the worker's signals, and the block still runs
// through path_.process with the same gain and input channel.
void VoiceProcessor::runBlock(juce::AudioBuffer<float>& buffer, bool bypassed) {
  signals_.bypassed.store(bypassed, std::memory_order_relaxed);
  BlockOptions options;
  options.inputChannel = inputChannel_.load(std::memory_order_relaxed);
  options.gainDb = gainDb_.load(std::memory_order_relaxed);
  options.nonRealtime = isNonRealtime();
  path_.process(buffer, getTotalNumInputChannels(), options);
}

void VoiceProcessor::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) {
  services_->handleIncomingMidiMessage(source, message);
}

bool VoiceProcessor::openMidiControlDevice(const juce::String& identifier) {
  return services_->openMidiControlDevice(identifier);
}

void VoiceProcessor::restoreMidiControlDevice() { services_->restoreMidiControlDevice(); }

juce::String VoiceProcessor::openMidiControlDeviceIdentifier() const {
  return services_->midiDevice().openIdentifier();
}

void VoiceProcessor::setAdviceHandler(std::function<void(int)> handler) { onAdvice_ = std::move(handler); }

std::optional<int> VoiceProcessor::lastAdvice() const { return lastAdvice_; }

juce::Result VoiceProcessor::loadModel() { return loadModel(ModelFileLocations::forThisProcess(), checkVoiceModelTree); }

juce::Result VoiceProcessor::loadModel(const ModelFileLocations& locations, const ModelTreeCheck& check) {
  // Every latency option must give a working stage before a model counts.
  const ModelTreeCheck fullCheck = [&check](GraphNode& root, ParameterStore& store, juce::String& reason) {
    std::unique_ptr<VoiceStageSource> source = check ? check(root, store, reason) : nullptr;
    // A source whose stages fail is dropped, so the loader gets null and a reason, just as when
    // the tree check itself fails.
    if (source != nullptr && !verifyVoiceStages(*source, reason)) source.reset();
    return source;
  };
  // Loading and checking happen before useModel and outside chainLock_, so a chain of the previous
  // model stays in place until the outcome is known.
  ModelLoadResult result = loadModelFiles(locations, *backend_, fullCheck);
  const juce::String reason = result.reason;
  useModel(std::move(result.model));
  if (model_ != nullptr) return juce::Result::ok();
  std::fprintf(stderr, "Model: the voice model could not be loaded: %s\n", reason.toRawUTF8());
  const juce::ScopedLock status(statusLock_);
  // useModel has just stored its general text for a null model; the specific reason must be
  // written after it or it would be lost.
  modelStatus_ = reason;
  return juce::Result::fail(reason);
}

// Null is accepted: it drops the old model and leaves no worker. Before the first prepareToPlay
// the model is only stored.
void VoiceProcessor::useModel(std::unique_ptr<LoadedModel> model) {
  const juce::ScopedLock lock(chainLock_);
  stopChain();
  // The old tree goes after the worker whose chain reached into it.
  std::unique_ptr<LoadedModel> old = std::move(model_);
  model_ = std::move(model);
  old.reset();
  {
    const juce::ScopedLock status(statusLock_);
    modelStatus_ = model_ != nullptr ? juce::String() : juce::String("no model loaded");
  }
  if (prepared_.load()) rebuildChain(false);
}

juce::String VoiceProcessor::modelStatus() const {
  const juce::ScopedLock status(statusLock_);
  return modelStatus_;
}

juce::String VoiceProcessor::chainStatus() const {
  const juce::ScopedLock status(statusLock_);
  return chainStatus_;
}

// Worked out from the current values, not read from the running chain, so it names the option that
// a build made now would use.
juce::String VoiceProcessor::chainOption() const {
  const juce::ScopedLock status(statusLock_);
  return chainOptionsFor(chainOption_, useRealtime_.load(), isNonRealtime(), hostRate_.load()).option;
}

void VoiceProcessor::setDeviceDescription(const juce::String& text) {
  const juce::ScopedLock status(statusLock_);
  deviceDescription_ = text;
}

juce::String VoiceProcessor::deviceDescription() const {
  const juce::ScopedLock status(statusLock_);
  return deviceDescription_;
}

void VoiceProcessor::getStateInformation(juce::MemoryBlock& destination) {
  std::optional<juce::Point<double>> probe;
  if (probeX_ != nullptr && probeY_ != nullptr) probe = document_.mapState.probePosition();
  destination = writePresetDocument(document_, probe);
}

void VoiceProcessor::setStateInformation(const void* data, int sizeInBytes) { applyState(data, sizeInBytes); }

juce::Result VoiceProcessor::applyState(const void* data, int sizeInBytes) {
  if (sizeInBytes == 0 || data == nullptr) return juce::Result::ok();
  std::int64_t size = sizeInBytes;
  // A negative size is taken as text ended by a zero byte; the search for it stops after 64 << 20
  // = 67108864 bytes.
  if (size < 0) size = static_cast<std::int64_t>(strnlen(static_cast<const char*>(data), std::size_t{64} << 20));
  // Reading goes into a staged result, and document_ is not touched until that result is known to
  // be good.
  PresetReadResult staged = readPresetDocument(data, size);
  if (!staged.ok()) return staged.result.failed() ? staged.result : juce::Result::fail("the state was refused");
  juce::Result applied = applyPresetDocument(document_, std::move(staged), ProbeParameters{probeX_, probeY_}, nullptr);
  // The glide settles on the restored probe; the MIDI device is reopened
  // shortly after.
  if (applied.wasOk()) services_->stateRestored();
  return applied;
}

juce::AudioProcessorEditor* VoiceProcessor::createEditor() { return new ProcessorStatusView(*this); }

void VoiceProcessor::handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) {
  // Events of another tree are ignored, and so are those off the message thread, because the
  // document is read here without a lock.
  if (path.rootId() != document_.id() || !juce::MessageManager::existsAndIsCurrentThread()) return;
  // The atomics come first: the services may restart the chain in the call below, and rebuildChain
  // reads the gain and latency option from these copies.
  syncDocumentValues();
  // The services keep the voice map in step and restart the chain on a new
  // realtime set-up (through the handler set at construction).
  services_->handleModelEvent(path, event);
}

void VoiceProcessor::timerCallback() {
  setInputChannel(settings_.getStereoInputChannel());
  // Repeated on each tick, so a document field written without an event is still picked up, at 30
  // Hz after about 33 ms.
  syncDocumentValues();
  document_.inputVoicing = signals_.inputVoicing.load(std::memory_order_relaxed);
  document_.inputNote = signals_.inputNote.load(std::memory_order_relaxed);
  // The exchange clears the flag, so two builds between ticks are told as one.
  if (chainBuiltPending_.exchange(false, std::memory_order_acquire)) services_->chainBuilt();
  services_->tick(serviceTick());
}

ServiceTick VoiceProcessor::serviceTick() {
  ServiceTick state;
  state.nonRealtime = isNonRealtime();
  state.workerRunning = chainRunning();
  state.inputMeter = inputMeter();
  if (chainEverBuilt_.load(std::memory_order_relaxed))
    state.lastRestartMs = lastRestartMs_.load(std::memory_order_relaxed);
  if (path_.underruns() > 0) {
    // The block path stamps underruns with the high-resolution counter; the
    // advice compares on the services' clock, so the underrun's age is
    // carried over.
    const double age = std::max(0.0, juce::Time::getMillisecondCounterHiRes() - path_.lastUnderrunMs());
    // If the clock reads 10000 and the underrun is 250 ms old, the result is 9750. The cap of
    // 4.0e9 keeps the age below 2^32, so the cast is defined.
    state.lastUnderrunMs = clock_() - static_cast<std::uint32_t>(std::min(age, 4.0e9));
  }
  return state;
}

// Limits apply to the copies only: a document gain of 20 is stored as 12 while the document keeps
// 20. The processing flag is off only when generateMode is off and no source is enabled.
void VoiceProcessor::syncDocumentValues() {
  gainDb_.store(static_cast<float>(std::clamp(document_.inputGain, -12.0, 12.0)), std::memory_order_relaxed);
  signals_.pitchShift.store(std::clamp(document_.inputPitchShift, -24.0, 24.0), std::memory_order_relaxed);
  useRealtime_.store(document_.useRealtimeLatency);
  bool anyEnabled = false;
  for (const auto& source : document_.mapState.sources()) anyEnabled = anyEnabled || source->enabled;
  signals_.processing.store(document_.generateMode || anyEnabled, std::memory_order_relaxed);
  const juce::ScopedLock status(statusLock_);
  chainOption_ = document_.realtimeLatencyOption;
}

}  // namespace morvanta
