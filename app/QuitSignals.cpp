/*
 * Carries a quit signal to the message thread through a non-blocking pipe. onQuitSignal() finds
 * the write end in a global, since a signal handler receives no object; the event loop then sees
 * the read end become readable and calls onSignal_.
 */
#include "app/QuitSignals.h"

#include <fcntl.h>
#include <juce_events/juce_events.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

std::atomic<int> signalWriteFd{-1};
struct sigaction previousTerm {
}, previousInt{};

void onQuitSignal(int) {
  // write() may change errno, which the interrupted code may be about to read.
  const int savedErrno = errno;
  const int fd = signalWriteFd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  ENGINE_CHECK(signalWriteFd.load() < 0, "QuitSignals: only one instance at a time");
  int fds[2];
  // On failure readFd_ stays -1: no handlers are installed and the destructor has nothing to undo.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_ = fds[0];
  signalWriteFd.store(fds[1]);
  juce::LinuxEventLoop::registerFdCallback(readFd_, [this](int fd) {
    char buffer[64];
    // Emptying the pipe merges several waiting signals into one call.
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    if (onSignal_) onSignal_();
  });
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &previousTerm);
  ::sigaction(SIGINT, &action, &previousInt);
}

QuitSignals::~QuitSignals() {
  if (readFd_ < 0) return;
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  ::sigaction(SIGINT, &previousInt, nullptr);
  juce::LinuxEventLoop::unregisterFdCallback(readFd_);
  ::close(signalWriteFd.exchange(-1));
  ::close(readFd_);
}

}  // namespace morvanta
