#include "processor/services/MidiInputOpener.h"

#include <atomic>
#include <cstdio>

namespace morvanta {
namespace {

// Without the ALSA sequencer device every JUCE call would make ALSA print its
// own error line again; the system has no MIDI inputs then, which is said
// once per process.
bool sequencerPresent() {
#if JUCE_LINUX
  if (juce::File("/dev/snd/seq").exists()) return true;
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true))
    std::fprintf(stderr, "MIDI input: no ALSA sequencer (/dev/snd/seq); MIDI control devices are unavailable\n");
  return false;
#else
  return true;
#endif
}

class JuceOpenMidiInput final : public OpenMidiInput {
 public:
  explicit JuceOpenMidiInput(std::unique_ptr<juce::MidiInput> input) : input_(std::move(input)) {}
  void start() override { input_->start(); }
  juce::String identifier() const override { return input_->getIdentifier(); }

 private:
  std::unique_ptr<juce::MidiInput> input_;
};

}  // namespace

juce::Array<juce::MidiDeviceInfo> JuceMidiInputOpener::getAvailableDevices() {
  if (!sequencerPresent()) return {};
  return juce::MidiInput::getAvailableDevices();
}

std::unique_ptr<OpenMidiInput> JuceMidiInputOpener::openDevice(const juce::String& identifier,
                                                               juce::MidiInputCallback& callback) {
  if (!sequencerPresent()) return nullptr;
  auto input = juce::MidiInput::openDevice(identifier, &callback);
  if (input == nullptr) return nullptr;
  return std::make_unique<JuceOpenMidiInput>(std::move(input));
}

}  // namespace morvanta
