#pragma once

#include <functional>

namespace morvanta {

// Turns SIGTERM and SIGINT into a call of `onSignal` on the message thread
// (the same quit request as the window's close button), instead of JUCE's
// quit without the request on SIGINT and the default end without saving on
// SIGTERM. The handler only writes a byte to a pipe that the message loop
// watches. One instance at a time; made and destroyed on the message thread
// after JUCE's message manager exists. The destructor puts the previous
// handlers back.
class QuitSignals {
 public:
  explicit QuitSignals(std::function<void()> onSignal);
  ~QuitSignals();

  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::function<void()> onSignal_;
  int readFd_ = -1;
};

}  // namespace morvanta
