#pragma once

// Pumping the JUCE message queue from a test that runs on the message thread
// (the JUCE_MAIN test main). The waits end as soon as their condition holds;
// the limits only keep a broken test from hanging.

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace morvanta::test {

// Runs the message loop until `done` answers true or about `limitMs` passed;
// answers `done()`.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 30000) {
  const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(limitMs);
  while (!done()) {
    if (juce::Time::getMillisecondCounter() > end) return done();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
  }
  return true;
}

// Delivers every message that is queued now: posts a marker behind them and
// pumps until it has run. Answers false if it did not run within the limit.
inline bool drainMessageQueue() {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  juce::MessageManager::callAsync([ran] { ran->store(true); });
  return pumpUntil([ran] { return ran->load(); });
}

}  // namespace morvanta::test
