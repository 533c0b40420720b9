#pragma once

// The voice processor
// -------------------
// The program's juce::AudioProcessor (one stereo input bus "Input", one
// stereo output bus "Output"). It owns the working document, the engine
// tree read from the model file, the compute back end, the audio thread's
// block path and the engine worker that runs the chain of the document's
// latency option.
//
// Threads: the audio thread only runs AudioBlockPath::process (pre-gain,
// queues, output at a fixed delay; it never touches the worker). The message
// thread (or the device's set-up thread, under the player's lock) prepares,
// rebuilds chains and loads the model; chains are built completely outside
// any lock the audio thread takes, then swapped in, and the old worker is
// destroyed after it has stopped. The worker runs the chain.
//
// The reported latency is the pre-roll P (one block plus 5 ms with realtime
// latency, 50 ms more without, 55 ms offline) plus the chain's own latency,
// which is exactly the delay from input to output.
//
// The document's values that the audio thread and the worker need (pre-gain,
// pitch shift, whether anything is to be processed) are copied into atomics
// on the message thread whenever the document announces a change.
//
// The message-thread work besides the chain (MIDI control device, shortcut
// dispatch, probe glide, the voice map and the input advice) lives in one
// ProcessorServices: MIDI from the device is queued there, the processor's
// timer ticks it, its document events reach it, and the voice map's mixed
// timbre is what the processor publishes to the engine (TimbreExchange).

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "processor/AudioBlockPath.h"
#include "processor/BackgroundWorker.h"
#include "processor/ChainOptions.h"
#include "processor/MidiLearnHook.h"
#include "processor/ModelFileLoader.h"
#include "processor/TimbreExchange.h"
#include "processor/VoiceDocument.h"
#include "processor/services/ProcessorServices.h"
#include "runtime/ModelListener.h"

namespace morvanta {

class ApplicationSettings;
class ComputeBackend;

// What the processor's services use from outside: the settings store (null:
// the application's single store), the MIDI system (null: the real one) and
// the millisecond clock (empty: the approximate millisecond counter; it is
// also read when a chain is built, which may happen on the thread that
// prepares the processor, so it must be safe to call from any thread).
struct ProcessorServiceSetup {
  ApplicationSettings* settings = nullptr;
  std::unique_ptr<MidiInputOpener> midiOpener;
  ProcessorServices::Clock clock;
};

class VoiceProcessor final : public juce::AudioProcessor,
                             public juce::MidiInputCallback,
                             private ModelListener,
                             private juce::Timer {
 public:
  // `backend`: the compute back end for the model (null: the host's best).
  explicit VoiceProcessor(std::unique_ptr<ComputeBackend> backend = nullptr, ProcessorServiceSetup setup = {});
  ~VoiceProcessor() override;

  using juce::AudioProcessor::processBlock;

  const juce::String getName() const override { return "Morvanta"; }
  void prepareToPlay(double sampleRate, int blockSize) override;
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
  void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
  double getTailLengthSeconds() const override { return 0.0; }
  bool acceptsMidi() const override { return false; }
  bool producesMidi() const override { return false; }
  bool isMidiEffect() const override { return false; }
  juce::AudioProcessorEditor* createEditor() override;
  bool hasEditor() const override { return true; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String&) override {}
  void getStateInformation(juce::MemoryBlock& destination) override;
  void setStateInformation(const void* data, int sizeInBytes) override;
  bool isBusesLayoutSupported(const BusesLayout& layout) const override;

  // MIDI input thread: queues the message for the next timer tick, which
  // hands it to the MIDI-learn hook or turns it into waypoint jumps and
  // shortcut actions.
  void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

  // The timer's tick (message thread; public so that tests can tick without
  // a running message loop): the settings' input channel, the document's
  // readings from the worker, then the services' MIDI dispatch, glide and
  // advice.
  void timerCallback() override;

  // The MIDI control device (message thread). Only a device the system lists
  // is opened; the restore reads "midiDevice" from the settings.
  bool openMidiControlDevice(const juce::String& identifier);
  void restoreMidiControlDevice();
  juce::String openMidiControlDeviceIdentifier() const;

  // The editor's advice handler (empty: nobody is told); the last advice
  // given, if any, stays readable for a view that opens later.
  void setAdviceHandler(std::function<void(int)> handler);
  std::optional<int> lastAdvice() const;

  // setStateInformation with the outcome: a refused state changes nothing
  // (not even the probe) and says why.
  juce::Result applyState(const void* data, int sizeInBytes);

  // Loads the model (message thread): the user's copy, else the shipped
  // one. Answers the outcome that the status shows. A failed load leaves the
  // processor silent.
  juce::Result loadModel();
  juce::Result loadModel(const ModelFileLocations& locations, const ModelTreeCheck& check);
  // Puts an already loaded model to work (tests give models of their own).
  void useModel(std::unique_ptr<LoadedModel> model);

  // Stops the worker, re-primes the queues and starts a new chain for the
  // document's current set-up (message thread).
  void restartChain();

  // Offline runs that must be repeatable: the chain's worker thread is not
  // started; instead the caller runs runWorkerCycles() on its own thread
  // before the first block and after each block, which processes everything
  // queued. Set before prepareToPlay.
  void setSynchronousWorker(bool synchronous) { synchronous_.store(synchronous); }
  void runWorkerCycles();

  VoiceDocument& document() { return document_; }
  ProcessorServices& services() { return *services_; }
  MidiLearnHook& midiLearnHook() { return midiLearn_; }
  AudioBlockPath& blockPath() { return path_; }
  // The timbre that conditions the engine (the voice stages read it).
  TimbreExchange& timbreExchange() { return timbre_; }
  juce::AudioParameterFloat* probeX() const { return probeX_; }
  juce::AudioParameterFloat* probeY() const { return probeY_; }

  // The settings' input channel for stereo input (from the shell).
  void setInputChannel(int channel) { inputChannel_.store(channel, std::memory_order_relaxed); }
  int inputChannel() const { return inputChannel_.load(std::memory_order_relaxed); }

  // Readings for the status view and the About box.
  double processingLoad() const { return signals_.processingLoad.load(std::memory_order_relaxed); }
  int minimumFillHistory() const { return path_.minimumFill(); }
  float inputMeter() const { return path_.inputMeter(); }
  bool chainRunning() const { return path_.running(); }
  int preRoll() const { return preRoll_; }
  int workerLatency() const { return workerLatency_; }
  // Of workerLatency(): what the rate converters add (the rest is the engine's).
  int workerConverterLatency() const { return workerConverterLatency_; }
  double hostSampleRate() const { return hostRate_.load(); }
  int hostBlockSize() const { return hostBlock_.load(); }
  // "" while a model works, else why it does not ("no model file", ...).
  juce::String modelStatus() const;
  // Why no chain runs with a model ("the engine produced no output", a
  // device set-up that cannot run), or "".
  juce::String chainStatus() const;
  juce::String chainOption() const;
  // The device line of the status view, set by the audio device holder.
  void setDeviceDescription(const juce::String& text);
  juce::String deviceDescription() const;

  // Live processors in this process.
  static int liveCount();

 private:
  static BusesProperties voiceBuses();
  void handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) override;
  void runBlock(juce::AudioBuffer<float>& buffer, bool bypassed);
  void rebuildChain(bool resetFillHistory);
  void stopChain();
  std::unique_ptr<BackgroundWorker> buildProcessingChain(juce::String& reason);
  void syncDocumentValues();
  ServiceTick serviceTick();

  MidiLearnHook midiLearn_;
  VoiceDocument document_;
  juce::AudioParameterFloat* probeX_ = nullptr;  // owned by the processor base
  juce::AudioParameterFloat* probeY_ = nullptr;
  std::unique_ptr<ComputeBackend> backend_;
  std::unique_ptr<LoadedModel> model_;
  AudioBlockPath path_;
  WorkerSignals signals_;
  TimbreExchange timbre_;
  std::unique_ptr<BackgroundWorker> worker_;
  ApplicationSettings& settings_;
  ProcessorServices::Clock clock_;
  // Made after the probe parameters are attached; destroyed first.
  std::unique_ptr<ProcessorServices> services_;
  std::function<void(int)> onAdvice_;
  std::optional<int> lastAdvice_;
  // A chain build (possibly on the device's set-up thread) tells the advice
  // on the next tick; the time of the last build on the services' clock.
  std::atomic<bool> chainBuiltPending_{false};
  std::atomic<bool> chainEverBuilt_{false};
  std::atomic<std::uint32_t> lastRestartMs_{0};

  std::atomic<double> hostRate_{44100.0};
  std::atomic<int> hostBlock_{512};
  std::atomic<float> gainDb_{0.0f};
  std::atomic<int> inputChannel_{0};
  std::atomic<bool> useRealtime_{true};
  std::atomic<bool> synchronous_{false};
  std::atomic<bool> prepared_{false};
  int preRoll_ = 0;
  int workerLatency_ = 0;
  int workerConverterLatency_ = 0;

  juce::CriticalSection chainLock_;  // chain builds and swaps; never taken by the audio thread
  mutable juce::CriticalSection statusLock_;
  juce::String modelStatus_{"no model loaded"};
  juce::String chainStatus_;
  juce::String chainOption_;
  juce::String deviceDescription_;
};

}  // namespace morvanta
