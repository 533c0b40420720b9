// Runs the tests on JUCE's message thread (this thread), without a display.
// Tests pump the message queue with the helpers of MessagePump.h. JUCE's
// assertions (logged through juce::Logger, see cmake/Juce.cmake) are printed;
// in the strict main (MORVANTA_FAIL_ON_JUCE_ASSERTIONS) each one also fails
// the test that is running.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>

namespace {

class TestLogger : public juce::Logger {
 public:
  void logMessage(const juce::String& message) override {
    std::fprintf(stderr, "%s\n", message.toRawUTF8());
#if MORVANTA_FAIL_ON_JUCE_ASSERTIONS
    if (message.contains("JUCE Assertion failure")) ADD_FAILURE() << message;
#endif
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Death tests re-run the executable instead of forking a process whose
  // message manager and threads are already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestLogger logger;
  juce::Logger::setCurrentLogger(&logger);
  int result = 0;
  {
    const juce::ScopedJuceInitialiser_GUI juce;
    result = RUN_ALL_TESTS();
  }
  juce::Logger::setCurrentLogger(nullptr);
  return result;
}
