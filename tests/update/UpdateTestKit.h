#pragma once

// Shared pieces of the update tests: a counting request seam, a counting
// process-launch seam, files with their hashes, and a free port.

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <mutex>

#include "app/ProcessLaunch.h"
#include "app/update/WebRequest.h"

namespace morvanta::test {

// Wraps the real request function and counts its calls.
class CountingRequests {
 public:
  OpenRequest function() {
    return [this](const juce::URL& url, int timeoutMs) {
      {
        const std::lock_guard<std::mutex> hold(mutex_);
        urls_.add(url.toString(true));
        if (juce::MessageManager::existsAndIsCurrentThread()) onMessageThread_ = true;
        if (firstCallMs_ < 0) firstCallMs_ = juce::Time::getMillisecondCounterHiRes();
      }
      return openGetRequest(url, timeoutMs);
    };
  }
  int count() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return urls_.size();
  }
  juce::StringArray urls() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return urls_;
  }
  bool anyOnMessageThread() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return onMessageThread_;
  }
  double firstCallMs() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return firstCallMs_;
  }

 private:
  mutable std::mutex mutex_;
  juce::StringArray urls_;
  bool onMessageThread_ = false;
  double firstCallMs_ = -1;
};

// Replaces the process-launch calls by counters while it exists.
class CountingLaunches {
 public:
  CountingLaunches() : saved_(processLaunchCalls()) {
    calls() = 0;
    processLaunchCalls() = {[](const juce::String&) { return ++calls(), false; },
                            [](const juce::File&) { return ++calls(), false; }, [](const juce::File&) { ++calls(); }};
  }
  ~CountingLaunches() { processLaunchCalls() = saved_; }
  static std::atomic<int>& calls() {
    static std::atomic<int> count{0};
    return count;
  }

 private:
  ProcessLaunchCalls saved_;
};

inline juce::MemoryBlock patternBytes(std::size_t size, int seed) {
  juce::MemoryBlock bytes(size);
  juce::Random random(seed);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(random.nextInt(256));
  return bytes;
}

inline juce::String sha256Of(const juce::MemoryBlock& bytes) { return juce::SHA256(bytes).toHexString(); }

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
inline int closedPort() {
  juce::StreamingSocket socket;
  socket.createListener(0, "127.0.0.1");
  const int port = socket.getBoundPort();
  socket.close();
  return port;
}

}  // namespace morvanta::test
