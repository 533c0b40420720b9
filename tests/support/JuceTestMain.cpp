// Runs the tests on JUCE's message thread (this thread), without a display.
// Tests pump the message queue with the helpers of MessagePump.h. Every JUCE
// assertion (logged through juce::Logger, see cmake/Juce.cmake) fails the
// test that is running.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace {

class FailOnJuceAssertions : public juce::Logger {
 public:
  void logMessage(const juce::String& message) override {
    std::fprintf(stderr, "%s\n", message.toRawUTF8());
    if (message.contains("JUCE Assertion failure")) ADD_FAILURE() << message;
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Death tests re-run the executable instead of forking a process whose
  // message manager and threads are already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FailOnJuceAssertions logger;
  juce::Logger::setCurrentLogger(&logger);
  int result = 0;
  {
    const juce::ScopedJuceInitialiser_GUI juce;
    result = RUN_ALL_TESTS();
  }
  juce::Logger::setCurrentLogger(nullptr);
  return result;
}
