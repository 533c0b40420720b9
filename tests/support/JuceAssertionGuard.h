#pragma once

// Fails the running test on every JUCE assertion failure (which the bundle
// reports through the Logger, see cmake/Juce.cmake) while it is in scope.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace morvanta::test {

class JuceAssertionGuard : private juce::Logger {
 public:
  JuceAssertionGuard() : previous_(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
  ~JuceAssertionGuard() override { juce::Logger::setCurrentLogger(previous_); }

  JuceAssertionGuard(const JuceAssertionGuard&) = delete;
  JuceAssertionGuard& operator=(const JuceAssertionGuard&) = delete;

 private:
  void logMessage(const juce::String& message) override {
    if (message.contains("JUCE Assertion failure")) ADD_FAILURE() << message;
  }

  juce::Logger* previous_;
};

}  // namespace morvanta::test
