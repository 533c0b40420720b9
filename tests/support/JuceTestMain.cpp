// Runs the tests on JUCE's message thread (this thread), without a display.
// Tests pump the message queue with the helpers of MessagePump.h.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Death tests re-run the executable instead of forking a process whose
  // message manager and threads are already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const juce::ScopedJuceInitialiser_GUI juce;
  return RUN_ALL_TESTS();
}
