#pragma once

// A document with probe parameters, a settings store without a file and the
// processor services over them, with a fake MIDI system and a clock the test
// sets. The services hear the document's events through a forwarding
// listener, as the processor's own listener forwards them.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/ApplicationSettings.h"
#include "processor/ModelChangeEvents.h"
#include "processor/VoiceDocument.h"
#include "processor/services/ProcessorServices.h"
#include "runtime/EventBus.h"
#include "services/FakeMidiInputOpener.h"

namespace morvanta::test {

inline std::unique_ptr<juce::AudioParameterFloat> makeProbeParameter(const char* id) {
  return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, 1}, id,
                                                     juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f);
}

class ForwardingListener final : public ModelListener {
 public:
  explicit ForwardingListener(ProcessorServices& services) : services_(services) {}
  ~ForwardingListener() = default;
  void handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) override {
    services_.handleModelEvent(path, event);
  }

 private:
  ProcessorServices& services_;
};

// Counts the deliveries of one event class below one root.
template <typename Event>
class EventCounter final : public ModelListener {
 public:
  explicit EventCounter(int rootId) : rootId_(rootId) {}
  ~EventCounter() = default;
  void handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) override {
    if (path.rootId() == rootId_ && dynamic_cast<const Event*>(&event) != nullptr) ++count;
  }
  int count = 0;

 private:
  int rootId_;
};

inline juce::MidiMessage noteOn(int note) { return juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)); }
inline juce::MidiMessage controller(int number, int value) {
  return juce::MidiMessage::controllerEvent(1, number, value);
}

class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() {
    document.mapState.attachProbeParameters(probeX.get(), probeY.get());
    makeServices();
  }
  ~ServicesTest() override {
    forwarder.reset();
    services.reset();
    document.mapState.attachProbeParameters(nullptr, nullptr);
  }

  void makeServices() {
    forwarder.reset();
    services.reset();
    services = std::make_unique<ProcessorServices>(
        document, settings, learnHook, std::make_unique<FakeMidiInputOpener>(midi), [this] { return now.load(); });
    forwarder = std::make_unique<ForwardingListener>(*services);
  }

  // Delivers the messages on a thread of their own, as the MIDI thread does.
  void sendMidi(const std::vector<juce::MidiMessage>& messages) {
    std::thread midiThread([&] {
      for (const auto& message : messages) services->handleIncomingMidiMessage(nullptr, message);
    });
    midiThread.join();
  }

  void tick(int count = 1, ServiceTick state = {}) {
    for (int i = 0; i < count; ++i) services->tick(state);
  }

  std::unique_ptr<WaypointNode> waypoint(int number, double x, double y, const juce::MidiMessage& binding = {}) {
    auto made = std::make_unique<WaypointNode>();
    made->number = number;
    made->x = x;
    made->y = y;
    made->midiBinding = binding;
    return made;
  }

  // Adds waypoints with these numbers as they are (no renumbering).
  void adoptWaypoints(const std::vector<int>& numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i)
      document.mapState.adoptWaypointSilently(waypoint(numbers[i], 0.1 * static_cast<double>(i + 1), -0.1));
  }

  int selectedIndex() const {
    const auto& waypoints = document.mapState.waypoints();
    for (std::size_t i = 0; i < waypoints.size(); ++i)
      if (waypoints[i]->selected) return static_cast<int>(i);
    return -1;
  }

  // Public for the listeners that tests define inside their bodies.
 public:
  std::unique_ptr<juce::AudioParameterFloat> probeX = makeProbeParameter("probeX");
  std::unique_ptr<juce::AudioParameterFloat> probeY = makeProbeParameter("probeY");
  VoiceDocument document;
  ApplicationSettings settings{juce::File(), juce::File()};
  MidiLearnHook learnHook;
  std::shared_ptr<FakeMidiInputOpener::Shared> midi = std::make_shared<FakeMidiInputOpener::Shared>();
  std::atomic<std::uint32_t> now{100000};
  std::unique_ptr<ProcessorServices> services;
  std::unique_ptr<ForwardingListener> forwarder;
};

}  // namespace morvanta::test
