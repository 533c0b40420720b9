/*
 * Shows the device manager's state in five lists and writes each choice back to it. A choice goes
 * through apply() or typeChosen(), which change the manager, call refresh() to read back what it
 * really uses, and then report through onChange. Changes made elsewhere arrive as change messages
 * and also end in refresh(). The rate and buffer size lists are backed by rates_ and bufferSizes_,
 * whose positions must match the list entries.
 */
#include "app/settings/AudioDevicePanel.h"

#include <cmath>

namespace morvanta {
namespace {

constexpr int rowGap = 12;

// Fills `list` with `texts` (ids from 1) and selects `selected` (0-based; -1 none).
void fill(juce::ComboBox& list, const juce::StringArray& texts, int selected) {
  // No notification here or at the selection below: otherwise each refresh would run the lists'
  // onChange handlers and apply the setup again.
  list.clear(juce::dontSendNotification);
  for (int i = 0; i < texts.size(); ++i) list.addItem(texts[i], i + 1);
  // Id 0 is JUCE's "nothing selected", so the ids start at 1: index 0 becomes id 1 and -1 becomes
  // 0.
  list.setSelectedId(selected >= 0 ? selected + 1 : 0, juce::dontSendNotification);
  list.setEnabled(!texts.isEmpty());
}

}  // namespace

AudioDevicePanel::AudioDevicePanel(juce::AudioDeviceManager& deviceManager)
    : deviceManager_(deviceManager),
      type_(std::make_unique<juce::ComboBox>()),
      output_(std::make_unique<juce::ComboBox>()),
      input_(std::make_unique<juce::ComboBox>()),
      rate_(std::make_unique<juce::ComboBox>()),
      bufferSize_(std::make_unique<juce::ComboBox>()) {
  for (auto* row : {&type_, &output_, &input_, &rate_, &bufferSize_}) addAndMakeVisible(*row);
  typeList().onChange = [this] { typeChosen(); };
  outputList().onChange = [this] {
    const auto name = outputList().getText();
    auto* type = deviceManager_.getCurrentDeviceTypeObject();
    const bool separate = type != nullptr && type->hasSeparateInputsAndOutputs();
    apply([&](auto& setup) {
      setup.outputDeviceName = name;
      // A type without separate inputs and outputs has one device for both directions, so both
      // names must change together.
      if (!separate) setup.inputDeviceName = name;
    });
  };
  inputList().onChange = [this] {
    const auto name = inputList().getText();
    apply([&](auto& setup) { setup.inputDeviceName = name; });
  };
  rateList().onChange = [this] {
    const int index = rateList().getSelectedItemIndex();
    // The index is -1 when nothing is selected. The value comes from rates_ rather than from the
    // list text, which is rounded to whole Hz.
    if (index < 0 || index >= static_cast<int>(rates_.size())) return;
    const double rate = rates_[static_cast<std::size_t>(index)];
    apply([rate](auto& setup) { setup.sampleRate = rate; });
  };
  bufferSizeList().onChange = [this] {
    const int index = bufferSizeList().getSelectedItemIndex();
    if (index < 0 || index >= static_cast<int>(bufferSizes_.size())) return;
    const int size = bufferSizes_[static_cast<std::size_t>(index)];
    apply([size](auto& setup) { setup.bufferSize = size; });
  };
  // Five rows of 24 and four gaps of 12 give a height of 168.
  setSize(320, 5 * SettingRow::rowHeight + 4 * rowGap);
  retranslate();
  refresh();
  deviceManager_.addChangeListener(this);
}

// The device manager is only referenced and must outlive the panel, which has to leave its
// listener list here.
AudioDevicePanel::~AudioDevicePanel() { deviceManager_.removeChangeListener(this); }

void AudioDevicePanel::retranslate() {
  type_.setLabelText(TRANS("Audio Device Type"));
  output_.setLabelText(TRANS("Output Device"));
  input_.setLabelText(TRANS("Input Device"));
  rate_.setLabelText(TRANS("Sample Rate"));
  bufferSize_.setLabelText(TRANS("Buffer Size"));
  // The buffer size entries contain translated text, so the lists are filled again as well.
  refresh();
}

juce::String AudioDevicePanel::bufferSizeText(int size, double rate) {
  // 128 samples at 48000 Hz last 2.67 ms, shown as 3. A rate of 0 or less gives 0 ms instead of a
  // division by zero.
  const int ms = rate > 0 ? static_cast<int>(std::lround(size / rate * 1000.0)) : 0;
  // The first replacement fills the sample count and the second the next "_", so a translation
  // must keep this order.
  return TRANS("_ samples (_ ms)")
      .replaceFirstOccurrenceOf("_", juce::String(size))
      .replaceFirstOccurrenceOf("_", juce::String(ms));
}

void AudioDevicePanel::refresh() {
  juce::StringArray types;
  const auto current = deviceManager_.getCurrentAudioDeviceType();
  for (auto* type : deviceManager_.getAvailableDeviceTypes()) types.add(type->getTypeName());
  // indexOf gives -1 for a name that is not listed, which leaves the list without a selection.
  fill(typeList(), types, types.indexOf(current));

  const auto setup = deviceManager_.getAudioDeviceSetup();
  auto* type = deviceManager_.getCurrentDeviceTypeObject();
  const auto outputs = type != nullptr ? type->getDeviceNames(false) : juce::StringArray();
  fill(outputList(), outputs, outputs.indexOf(setup.outputDeviceName));
  if (type != nullptr && type->hasSeparateInputsAndOutputs()) {
    const auto inputs = type->getDeviceNames(true);
    fill(inputList(), inputs, inputs.indexOf(setup.inputDeviceName));
  } else {
    // One device does both: the input row shows it.
    fill(inputList(), juce::StringArray(setup.inputDeviceName), setup.inputDeviceName.isEmpty() ? -1 : 0);
    // Must follow fill(), which enables a list that has entries.
    inputList().setEnabled(false);
  }

  // Cleared and rebuilt together with the texts, so that a list index finds its value. Without an
  // open device they stay empty and fill() disables both lists.
  rates_.clear();
  bufferSizes_.clear();
  juce::StringArray rateTexts, sizeTexts;
  int rateIndex = -1, sizeIndex = -1;
  if (auto* device = deviceManager_.getCurrentAudioDevice()) {
    const double rate = device->getCurrentSampleRate();
    for (const double r : device->getAvailableSampleRates()) {
      // The index is the size before push_back, which is the position this rate is about to get.
      if (r == rate) rateIndex = static_cast<int>(rates_.size());
      rates_.push_back(r);
      rateTexts.add(juce::String(juce::roundToInt(r)) + " Hz");
    }
    const int size = device->getCurrentBufferSizeSamples();
    for (const int s : device->getAvailableBufferSizes()) {
      if (s == size) sizeIndex = static_cast<int>(bufferSizes_.size());
      bufferSizes_.push_back(s);
      sizeTexts.add(bufferSizeText(s, rate));
    }
  }
  fill(rateList(), rateTexts, rateIndex);
  fill(bufferSizeList(), sizeTexts, sizeIndex);
}

void AudioDevicePanel::apply(const std::function<void(juce::AudioDeviceManager::AudioDeviceSetup&)>& change) {
  // Starts from the current setup, so `change` needs to set only the fields that the choice
  // concerns.
  auto setup = deviceManager_.getAudioDeviceSetup();
  change(setup);
  // The true marks the setup as the user's own choice, which JUCE then includes in the state that
  // createStateXml() returns.
  const auto error = deviceManager_.setAudioDeviceSetup(setup, true);
  // Done on failure too, so the lists show the state the manager ended up in and not the refused
  // choice.
  refresh();
  if (onChange) onChange(error);
}

void AudioDevicePanel::typeChosen() {
  const auto name = typeList().getText();
  // Choosing the current type again must not restart the device.
  if (name.isEmpty() || name == deviceManager_.getCurrentAudioDeviceType()) return;
  deviceManager_.setCurrentAudioDeviceType(name, true);
  refresh();
  // setCurrentAudioDeviceType returns no error, so a failure is recognised by there being no open
  // device afterwards.
  if (onChange) onChange(deviceManager_.getCurrentAudioDevice() == nullptr ? TRANS("No audio device") : juce::String());
}

void AudioDevicePanel::changeListenerCallback(juce::ChangeBroadcaster*) { refresh(); }

void AudioDevicePanel::resized() { stackRows(*this, {&type_, &output_, &input_, &rate_, &bufferSize_}, rowGap); }

}  // namespace morvanta
