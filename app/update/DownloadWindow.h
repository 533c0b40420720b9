#pragma once

// The download window: a modal overlay "Downloading Resources" with the
// caller's message, a progress bar and "Cancel", shown while a
// DownloadThread runs. Its 100 ms timer shows the thread's progress. Cancel
// (or Escape, or a quit request that ends every dialog) asks the thread to
// stop and closes the window at once; when the thread finishes by itself the
// window closes too. Either way the completion function gets the thread's
// result on the message thread.

#include <functional>
#include <memory>

#include "app/update/DownloadThread.h"
#include "ui/editor/ModalOverlay.h"

namespace morvanta {

class DownloadWindow : public ModalOverlay, private juce::Timer {
 public:
  DownloadWindow(std::weak_ptr<DownloadThread> thread, const juce::String& message);
  ~DownloadWindow() override;

  double shownProgress() const { return shownProgress_; }
  juce::TextButton& cancelButton() { return *buttons()[0]; }

 private:
  void timerCallback() override;

  std::weak_ptr<DownloadThread> thread_;
  double shownProgress_ = 0.0;
};

// Starts a download of `request` and shows its window on `host`. The caller
// keeps the returned thread (destroying it cancels and waits for it);
// `onComplete` runs once, on the message thread, with the result.
std::shared_ptr<DownloadThread> showDownloadWindow(juce::Component& host, DownloadRequest request,
                                                   const juce::String& message,
                                                   std::function<void(const DownloadResult&)> onComplete,
                                                   OpenRequest openRequest = openGetRequest);

}  // namespace morvanta
