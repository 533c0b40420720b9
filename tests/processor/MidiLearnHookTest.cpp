/*
 * Checks that MidiLearnHook passes messages on only between install and clear, first on one
 * thread, then with a second thread delivering throughout.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "processor/MidiLearnHook.h"

namespace morvanta {
namespace {

const auto noteOn = juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100));

TEST(MidiLearnHookTest, OnlyAnActiveHookHandsMessagesOn) {
  MidiLearnHook hook;
  int calls = 0;
  hook.deliver(noteOn);
  EXPECT_FALSE(hook.isActive());
  hook.install([&](const juce::MidiMessage& m) {
    EXPECT_EQ(m.getNoteNumber(), 60);
    ++calls;
  });
  EXPECT_TRUE(hook.isActive());
  hook.deliver(noteOn);
  hook.clear();
  EXPECT_FALSE(hook.isActive());
  hook.deliver(noteOn);
  EXPECT_EQ(calls, 1);
}

// If clear() returned during a call, that call could see `cleared` set and fail. Each round has
// its own flags, captured by value so that the function shares their ownership.
TEST(MidiLearnHookTest, AClearedFunctionIsNeverCalledAgainWhileAnotherThreadDelivers) {
  MidiLearnHook hook;
  std::atomic<bool> stop{false};
  std::thread midi([&] {
    while (!stop.load()) hook.deliver(noteOn);
  });
  for (int round = 0; round < 2000; ++round) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto cleared = std::make_shared<std::atomic<bool>>(false);
    hook.install([calls, cleared](const juce::MidiMessage&) {
      EXPECT_FALSE(cleared->load()) << "called after clear() returned";
      ++*calls;
    });
    std::this_thread::yield();
    hook.clear();
    cleared->store(true);
  }
  // Must come before join, since the delivering loop ends only on this flag.
  stop.store(true);
  midi.join();
}

}  // namespace
}  // namespace morvanta
