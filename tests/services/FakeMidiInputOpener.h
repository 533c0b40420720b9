#pragma once

// A MIDI system in the test process: a fixed list of devices, and a log of
// every open, start and close ("open A", "start A", "close A").

#include <memory>
#include <string>
#include <vector>

#include "processor/services/MidiInputOpener.h"

namespace morvanta::test {

class FakeMidiInputOpener final : public MidiInputOpener {
 public:
  struct Shared {
    juce::StringArray devices;
    std::vector<std::string> log;
    juce::MidiInputCallback* lastCallback = nullptr;
    int listings = 0;
  };

  explicit FakeMidiInputOpener(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override {
    ++shared_->listings;
    juce::Array<juce::MidiDeviceInfo> infos;
    for (const auto& name : shared_->devices) infos.add({name, name});
    return infos;
  }

  std::unique_ptr<OpenMidiInput> openDevice(const juce::String& identifier,
                                            juce::MidiInputCallback& callback) override {
    shared_->log.push_back("open " + identifier.toStdString());
    shared_->lastCallback = &callback;
    return std::make_unique<Input>(identifier, shared_);
  }

  // The log so far, joined by ", ", then cleared.
  static std::string takeLog(Shared& shared) {
    std::string joined;
    for (const auto& entry : shared.log) joined += (joined.empty() ? "" : ", ") + entry;
    shared.log.clear();
    return joined;
  }

 private:
  class Input final : public OpenMidiInput {
   public:
    Input(juce::String identifier, std::shared_ptr<Shared> shared)
        : identifier_(std::move(identifier)), shared_(std::move(shared)) {}
    ~Input() override { shared_->log.push_back("close " + identifier_.toStdString()); }
    void start() override { shared_->log.push_back("start " + identifier_.toStdString()); }
    juce::String identifier() const override { return identifier_; }

   private:
    juce::String identifier_;
    std::shared_ptr<Shared> shared_;
  };

  std::shared_ptr<Shared> shared_;
};

}  // namespace morvanta::test
