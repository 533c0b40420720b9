#include "app/update/DownloadWindow.h"

namespace morvanta {

DownloadWindow::DownloadWindow(std::weak_ptr<DownloadThread> thread, const juce::String& message)
    : ModalOverlay(TRANS("Downloading Resources"), message, 0), thread_(std::move(thread)) {
  auto bar = std::make_shared<juce::ProgressBar>(shownProgress_);
  bar->setSize(100, 20);
  addComponent(bar);
  addButton(TRANS("Cancel"), 0, juce::KeyPress(juce::KeyPress::escapeKey));
  startTimer(100);
}

DownloadWindow::~DownloadWindow() { stopTimer(); }

void DownloadWindow::timerCallback() {
  if (auto thread = thread_.lock()) shownProgress_ = thread->progress();
}

std::shared_ptr<DownloadThread> showDownloadWindow(juce::Component& host, DownloadRequest request,
                                                   const juce::String& message,
                                                   std::function<void(const DownloadResult&)> onComplete,
                                                   OpenRequest openRequest) {
  // The window goes when the download ends; the result goes to the caller.
  auto window = std::make_shared<juce::Component::SafePointer<DownloadWindow>>();
  auto thread = std::make_shared<DownloadThread>(
      std::move(request),
      [window, done = std::move(onComplete)](const DownloadResult& result) {
        if (auto* shown = window->getComponent(); shown != nullptr && shown->isCurrentlyModal())
          shown->exitModalState(result.outcome == DownloadOutcome::ok ? 1 : 0);
        if (done) done(result);
      },
      std::move(openRequest));
  auto overlay = std::make_unique<DownloadWindow>(thread, message);
  *window = overlay.get();
  std::weak_ptr<DownloadThread> weakThread = thread;
  ModalOverlay::show(std::move(overlay), host, [weakThread](int result) {
    // Cancel (0), Escape or a quit request: stop the download.
    if (result == 0)
      if (auto running = weakThread.lock()) running->cancel();
  });
  thread->startThread();
  return thread;
}

}  // namespace morvanta
