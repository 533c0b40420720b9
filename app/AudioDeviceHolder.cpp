/*
 * Builds the voice processor, opens an audio device for it and keeps the two joined until
 * destruction. The device manager calls this object, which passes blocks on to player_, and
 * player_ renders them with processor_ once setProcessor() has handed it over. Until the end of
 * the constructor the device may already run, but silent, while state and model are being
 * restored. The device's callbacks share maxBlock_, set when a device is about to start and read
 * for each block. Teardown detaches the processor first, then the callbacks, and closes the device
 * last.
 */
#include "app/AudioDeviceHolder.h"

#include <cstdio>

#include "app/ApplicationSettings.h"
#include "app/SettingsFileReader.h"
#include "processor/VoiceProcessor.h"

namespace morvanta {
namespace {

// Counted in UTF-8 bytes and tested before any parsing, so an oversized property is dropped
// cheaply.
constexpr std::size_t kMaxAudioSetupBytes = 64 * 1024;

// The stored device set-up when it is a DEVICESETUP element of at most
// 64 KiB that passes the settings file's own checks (no declarations,
// nesting within its limit); null otherwise.
std::unique_ptr<juce::XmlElement> storedDeviceSetup(const juce::String& text) {
  const std::size_t bytes = text.getNumBytesAsUTF8();
  if (text.isEmpty() || bytes > kMaxAudioSetupBytes) return nullptr;
  // The check answers with a reason, empty when the text is accepted. It comes before parse() so
  // that JUCE's parser never meets a declaration or a base-64 attribute.
  if (checkSettingsXml(text.toRawUTF8(), bytes).isNotEmpty()) return nullptr;
  auto xml = juce::XmlDocument::parse(text);
  if (xml == nullptr || !xml->hasTagName("DEVICESETUP")) return nullptr;
  return xml;
}

// The device manager describes only a set-up that was chosen explicitly; the
// defaults it opened by itself are described the same way here, so the
// set-up in use is what gets stored.
std::unique_ptr<juce::XmlElement> deviceSetupXml(juce::AudioDeviceManager& manager) {
  if (auto chosen = manager.createStateXml()) return chosen;
  auto* device = manager.getCurrentAudioDevice();
  // A null result makes the destructor skip setAudioSetup(), so a run without a device leaves the
  // stored set-up as it was.
  if (device == nullptr) return nullptr;
  const auto setup = manager.getAudioDeviceSetup();
  auto xml = std::make_unique<juce::XmlElement>("DEVICESETUP");
  xml->setAttribute("deviceType", manager.getCurrentAudioDeviceType());
  xml->setAttribute("audioOutputDeviceName", setup.outputDeviceName);
  xml->setAttribute("audioInputDeviceName", setup.inputDeviceName);
  // Rate and buffer size are read from the open device, so they are the values it really runs at.
  xml->setAttribute("audioDeviceRate", device->getCurrentSampleRate());
  xml->setAttribute("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());
  return xml;
}

}  // namespace

AudioDeviceHolder::AudioDeviceHolder(ApplicationSettings& settings) : AudioDeviceHolder(settings, Options{}) {}

AudioDeviceHolder::AudioDeviceHolder(ApplicationSettings& settings, Options options)
    : settings_(settings), options_(std::move(options)) {
  // The wrapper type applies to the next processor constructed on this thread. It is set back
  // right after the construction, or processors made later would count as standalone too.
  juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
  ProcessorServiceSetup setup;
  setup.settings = &settings_;
  processor_ = std::make_unique<VoiceProcessor>(nullptr, std::move(setup));
  juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
  // Done before openDevices(), which asks the main buses how many channels to request from the
  // device.
  processor_->disableNonMainBuses();
  // Provisional values, so the processor has a rate and block size before a device is known; the
  // player replaces them with the device's own when it prepares the processor.
  processor_->setRateAndBufferSizeDetails(44100, 512);
  processor_->setInputChannel(settings_.getStereoInputChannel());

  if (options_.addDeviceTypes) options_.addDeviceTypes(manager_);
  // Registered before a device is open, so that audioDeviceAboutToStart() runs when openDevices()
  // starts one and maxBlock_ is filled.
  manager_.addAudioCallback(this);
  // An empty identifier subscribes the player to all enabled MIDI inputs instead of a single one.
  manager_.addMidiInputDeviceCallback({}, &player_);
  manager_.addChangeListener(this);
  openDevices();
  restoreState();
  if (options_.loadModel) processor_->loadModel();
  // Handed over after restoreState() and loadModel() have been called. If a device is open, the
  // player prepares the processor here for its rate and block size.
  player_.setProcessor(processor_.get());
  processor_->restoreMidiControlDevice();
  // The manager's change message arrives later through the message loop, so the device is reported
  // here without waiting for it.
  showDevice();
}

AudioDeviceHolder::~AudioDeviceHolder() {
  stopPlaying();
  manager_.removeChangeListener(this);
  // Read while the device is still open, because deviceSetupXml() may have to ask it for its rate
  // and buffer size.
  if (auto state = deviceSetupXml(manager_)) settings_.setAudioSetup(state.get());
  manager_.removeMidiInputDeviceCallback({}, &player_);
  manager_.removeAudioCallback(this);
  // Members are destroyed in reverse order, so player_ and processor_ go before manager_. The
  // device must be closed by then, with no callback left that leads here.
  manager_.closeAudioDevice();
}

void AudioDeviceHolder::openDevices() {
  const int inputs = processor_->getMainBusNumInputChannels();
  int outputs = processor_->getMainBusNumOutputChannels();
  // With no main channels at all, one output is still requested so that there is something to
  // open.
  if (inputs == 0 && outputs == 0) outputs = 1;
  if (options_.deviceType.isNotEmpty()) return openDeviceType(inputs, outputs);
  const auto stored =
      storedDeviceSetup(settings_.getAudioSection().getProperty("audioSetup", juce::String()).toString());
  juce::String error = manager_.initialise(inputs, outputs, stored.get(), true);
  // initialise() can return no error and still leave no device open, so both are tested. The
  // second try drops the stored set-up; without one, the first call has used the defaults already.
  if (error.isNotEmpty() || manager_.getCurrentAudioDevice() == nullptr) {
    if (stored != nullptr) error = manager_.initialise(inputs, outputs, nullptr, true);
  }
  deviceError_ = error;
  if (error.isNotEmpty()) std::fprintf(stderr, "Audio: %s\n", error.toRawUTF8());

  if (manager_.getCurrentAudioDevice() == nullptr) std::fprintf(stderr, "Audio: no audio device; running silent\n");
}

void AudioDeviceHolder::openDeviceType(int inputs, int outputs) {
  juce::AudioIODeviceType* type = nullptr;
  for (auto* candidate : manager_.getAvailableDeviceTypes())
    if (candidate->getTypeName() == options_.deviceType) type = candidate;
  if (type == nullptr) {
    deviceError_ = "no device type " + options_.deviceType + " in this build";
    return;
  }
  // A device type must be scanned before it can be asked for names or default indexes.
  type->scanForDevices();
  const auto name = [type](bool input) {
    const juce::StringArray names = type->getDeviceNames(input);
    // StringArray gives an empty string for an index out of range, so a type without devices
    // yields an empty name.
    return names[type->getDefaultDeviceIndex(input)];
  };
  juce::XmlElement setup("DEVICESETUP");
  setup.setAttribute("deviceType", options_.deviceType);
  setup.setAttribute("audioInputDeviceName", inputs > 0 ? name(true) : juce::String());
  setup.setAttribute("audioOutputDeviceName", name(false));
  deviceError_ = manager_.initialise(inputs, outputs, &setup, false);
  // No error together with no device also counts as a failure here, so deviceError() has a reason
  // to show.
  if (deviceError_.isEmpty() && manager_.getCurrentAudioDevice() == nullptr)
    deviceError_ = options_.deviceType + " has no device to open";
  if (deviceError_.isNotEmpty()) std::fprintf(stderr, "Audio: %s\n", deviceError_.toRawUTF8());
}

void AudioDeviceHolder::restoreState() {
  const juce::String text = settings_.getStateSection().getProperty("savedState", juce::String()).toString();
  if (text.isEmpty()) return;
  juce::MemoryBlock state;
  // Text that decodes to zero bytes leaves this at ok and never reaches applyState().
  juce::Result outcome = juce::Result::ok();
  if (!state.fromBase64Encoding(text))
    outcome = juce::Result::fail("it is not base-64 text");
  else if (state.getSize() > 0)
    outcome = processor_->applyState(state.getData(), static_cast<int>(state.getSize()));
  if (outcome.wasOk()) return;
  // savePluginState() overwrites "savedState", so this copy is what keeps the refused text.
  settings_.getStateSection().setProperty("savedStateRejected", text, nullptr);
  std::fprintf(stderr, "Settings: the saved processor state was refused (%s); kept as savedStateRejected\n",
               outcome.getErrorMessage().toRawUTF8());
}

void AudioDeviceHolder::savePluginState() {
  juce::MemoryBlock state;
  processor_->getStateInformation(state);
  // This is JUCE's own base-64 form with the byte count in front, the one fromBase64Encoding()
  // reads in restoreState().
  settings_.getStateSection().setProperty("savedState", state.toBase64Encoding(), nullptr);
}

// The player stays registered with the device and fills the outputs with silence from here on.
void AudioDeviceHolder::stopPlaying() { player_.setProcessor(nullptr); }

juce::String AudioDeviceHolder::deviceDescription() {
  auto* device = manager_.getCurrentAudioDevice();
  if (device == nullptr) return {};
  return device->getTypeName() + ", " + device->getName() + ", " +
         juce::String(juce::roundToInt(device->getCurrentSampleRate())) + " Hz, " +
         juce::String(device->getCurrentBufferSizeSamples()) + " samples";
}

MidiLearnHook& AudioDeviceHolder::midiLearnHook() { return processor_->midiLearnHook(); }

void AudioDeviceHolder::openMidiControlDevice(const juce::String& identifier) {
  processor_->openMidiControlDevice(identifier);
}

juce::String AudioDeviceHolder::openMidiControlDeviceIdentifier() const {
  return processor_->openMidiControlDeviceIdentifier();
}

double AudioDeviceHolder::processingLoad() const { return processor_->processingLoad(); }

int AudioDeviceHolder::minimumFillHistory() const { return processor_->minimumFillHistory(); }

void AudioDeviceHolder::changeListenerCallback(juce::ChangeBroadcaster*) { showDevice(); }

void AudioDeviceHolder::showDevice() {
  const juce::String description = deviceDescription();
  // The manager also announces changes that leave the device as it is. Comparing with the text the
  // processor holds ends those here, without a second log line.
  if (description == processor_->deviceDescription()) return;
  processor_->setDeviceDescription(description);
  std::fprintf(stderr, "Audio device: %s\n", description.isEmpty() ? "none" : description.toRawUTF8());
}

void AudioDeviceHolder::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                                         float* const* outputs, int numOutputs, int numSamples,
                                                         const juce::AudioIODeviceCallbackContext& context) {
  // Devices may call back with more than their buffer size; the processor
  // was prepared for that size, so longer calls go in pieces.
  const int most = maxBlock_.load(std::memory_order_relaxed);
  // maxBlock_ is 0 until a device is about to start; passing the call on whole then avoids a loop
  // that would never advance.
  if (most <= 0 || numSamples <= most) {
    player_.audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, context);
    return;
  }
  // The shifted channel pointers live in fixed arrays on the stack, so splitting allocates nothing
  // on the audio thread.
  constexpr int kMaxChannels = 64;
  const float* in[kMaxChannels];
  float* out[kMaxChannels];
  numInputs = std::min(numInputs, kMaxChannels);
  numOutputs = std::min(numOutputs, kMaxChannels);
  // With most = 128 and numSamples = 300 the pieces start at 0, 128 and 256 and hold 128, 128 and
  // 44 samples.
  for (int offset = 0; offset < numSamples; offset += most) {
    const int n = std::min(most, numSamples - offset);
    // A null channel must stay null: adding the offset would turn it into a pointer that looks
    // usable.
    for (int c = 0; c < numInputs; ++c) in[c] = inputs[c] != nullptr ? inputs[c] + offset : nullptr;
    for (int c = 0; c < numOutputs; ++c) out[c] = outputs[c] != nullptr ? outputs[c] + offset : nullptr;
    player_.audioDeviceIOCallbackWithContext(in, numInputs, out, numOutputs, n, context);
  }
}

void AudioDeviceHolder::audioDeviceAboutToStart(juce::AudioIODevice* device) {
  // Stored before the player prepares for the device, so the limit is in place when its first
  // block arrives.
  maxBlock_.store(device->getCurrentBufferSizeSamples());
  player_.audioDeviceAboutToStart(device);
}

void AudioDeviceHolder::audioDeviceStopped() { player_.audioDeviceStopped(); }

void AudioDeviceHolder::audioDeviceError(const juce::String& message) {
  std::fprintf(stderr, "Audio: %s\n", message.toRawUTF8());
}

}  // namespace morvanta
