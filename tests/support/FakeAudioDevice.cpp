#include "support/FakeAudioDevice.h"

namespace morvanta::test {
namespace {

const juce::StringArray deviceNames{"Fake Device 1", "Fake Device 2"};

class FakeAudioDevice : public juce::AudioIODevice, private juce::Thread {
 public:
  explicit FakeAudioDevice(const juce::String& name)
      : juce::AudioIODevice(name, FakeAudioDeviceType::typeName), juce::Thread("Fake audio") {}
  ~FakeAudioDevice() override { close(); }

  juce::StringArray getOutputChannelNames() override { return {"Out 1", "Out 2"}; }
  juce::StringArray getInputChannelNames() override { return {"In 1", "In 2"}; }
  juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0}; }
  juce::Array<int> getAvailableBufferSizes() override { return {64, 128, 256, 512}; }
  int getDefaultBufferSize() override { return 256; }

  juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                    int bufferSize) override {
    close();
    inputs_ = inputs;
    inputs_.setRange(2, inputs_.getHighestBit() + 1, false);
    outputs_ = outputs;
    outputs_.setRange(2, outputs_.getHighestBit() + 1, false);
    rate_ = getAvailableSampleRates().contains(rate) ? rate : 48000.0;
    bufferSize_ = getAvailableBufferSizes().contains(bufferSize) ? bufferSize : getDefaultBufferSize();
    open_ = true;
    ++FakeAudioDeviceType::opens();
    return {};
  }
  void close() override {
    stop();
    open_ = false;
  }
  bool isOpen() override { return open_; }

  void start(juce::AudioIODeviceCallback* callback) override {
    if (!open_ || callback == nullptr) return;
    stop();
    callback->audioDeviceAboutToStart(this);
    callback_ = callback;
    startThread();
  }
  void stop() override {
    if (callback_ == nullptr) return;
    stopThread(-1);
    auto* stopped = callback_.exchange(nullptr);
    stopped->audioDeviceStopped();
  }
  bool isPlaying() override { return callback_ != nullptr; }
  juce::String getLastError() override { return {}; }
  int getCurrentBufferSizeSamples() override { return bufferSize_; }
  double getCurrentSampleRate() override { return rate_; }
  int getCurrentBitDepth() override { return 32; }
  juce::BigInteger getActiveOutputChannels() const override { return outputs_; }
  juce::BigInteger getActiveInputChannels() const override { return inputs_; }
  int getOutputLatencyInSamples() override { return bufferSize_; }
  int getInputLatencyInSamples() override { return bufferSize_; }

 private:
  void run() override {
    const int inputs = inputs_.countNumberOfSetBits(), outputs = outputs_.countNumberOfSetBits();
    juce::AudioBuffer<float> in(std::max(1, inputs), bufferSize_), out(std::max(1, outputs), bufferSize_);
    in.clear();
    const auto blockMs = bufferSize_ * 1000.0 / rate_;
    auto next = juce::Time::getMillisecondCounterHiRes();
    while (!threadShouldExit()) {
      out.clear();
      callback_.load()->audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), inputs,
                                                         out.getArrayOfWritePointers(), outputs, bufferSize_, {});
      next += blockMs;
      const auto wait = next - juce::Time::getMillisecondCounterHiRes();
      if (wait > 0) juce::Thread::sleep(static_cast<int>(wait));
    }
  }

  juce::BigInteger inputs_, outputs_;
  double rate_ = 48000.0;
  int bufferSize_ = 256;
  bool open_ = false;
  std::atomic<juce::AudioIODeviceCallback*> callback_{nullptr};
};

}  // namespace

FakeAudioDeviceType::FakeAudioDeviceType() : juce::AudioIODeviceType(typeName) {}

std::atomic<int>& FakeAudioDeviceType::opens() {
  static std::atomic<int> count{0};
  return count;
}

juce::StringArray FakeAudioDeviceType::getDeviceNames(bool) const { return deviceNames; }
int FakeAudioDeviceType::getDefaultDeviceIndex(bool) const { return 0; }

int FakeAudioDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool) const {
  return device != nullptr ? deviceNames.indexOf(device->getName()) : -1;
}

juce::AudioIODevice* FakeAudioDeviceType::createDevice(const juce::String& outputDeviceName,
                                                       const juce::String& inputDeviceName) {
  const auto name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
  return deviceNames.contains(name) ? new FakeAudioDevice(name) : nullptr;
}

}  // namespace morvanta::test
