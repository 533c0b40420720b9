#pragma once

// The update check
// ----------------
// Nothing is sent unless "General"/"checkUpdates" is on and "General"/
// "updateUrl" (empty by default) passes the address rule (ServiceUrl.h);
// then, startDelayMs after start(), one GET of
// "<updateUrl>?version=<ours>&platform=linux-x86_64" goes out on a thread of
// its own, with a time-out, following no redirect. The reply (UpdateReply.h)
// is read there; the message thread only hears the outcome, through
// MessageManager::callAsync, and never waits. When an update is offered and
// "checkUpdates" is still on, the OK/Cancel question "Update Available"
// appears; "Yes" downloads the file to <downloads>/Morvanta-update.bin with
// the download window, and 500 ms after the download ends a message box
// says where the file is or why it failed. The file is never run or opened:
// installing it is the user's business.
//
// Every refusal (a bad address, status or reply) prints one line on standard
// error and shows nothing. shutdown() (and the destructor) cancels the request
// and a download and waits for their threads.

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "app/update/DownloadThread.h"
#include "app/update/UpdateReply.h"
#include "app/update/WebRequest.h"

namespace morvanta {

class ApplicationSettings;

inline constexpr const char* updateFileName = "Morvanta-update.bin";

struct UpdateCheckOptions {
  int startDelayMs = 2000;
  int timeoutMs = 10000;          // the check's connection and stall time-out
  int downloadTimeoutMs = 30000;  // the download's
  juce::File downloadsFolder;     // empty: <app data folder>/downloads
  bool allowLoopbackHttp = false;
  OpenRequest openRequest = openGetRequest;

  // This process's: the loopback allowance from the environment.
  static UpdateCheckOptions forThisProcess();
};

// What the check's thread and the message thread share.
struct UpdateCheckState {
  std::mutex mutex;
  std::atomic<bool> replyReceived{false};
  bool updateAvailable = false;  // guarded by mutex
  UpdateOffer offer;             // guarded by mutex
};

class UpdateChecker : private juce::Timer {
 public:
  // `dialogHost` answers the component the dialogs are shown on (or null).
  UpdateChecker(ApplicationSettings& settings, std::function<juce::Component*()> dialogHost,
                UpdateCheckOptions options);
  ~UpdateChecker() override;

  // Schedules the check when the settings allow it; answers whether it did.
  bool start();
  // Cancels the check and a download and waits for their threads.
  void shutdown();

  // The request's address for a service address.
  static juce::URL requestUrl(const juce::String& updateUrl);

  const std::shared_ptr<UpdateCheckState>& state() const { return state_; }
  // The running or last download (null before one starts).
  const std::shared_ptr<DownloadThread>& download() const { return download_; }

  // Replaces the question (tests); it gets the offer on the message thread.
  std::function<void(const UpdateOffer&)> onUpdateAvailable;
  // Called after a download's message was shown (tests).
  std::function<void(const DownloadResult&)> onDownloadFinished;

  // Shows the question for the reply in the state, if there is one to show
  // and "checkUpdates" is still on (message thread).
  void promptUpdate();
  // Starts the download of `offer` with its window.
  void startDownload(const UpdateOffer& offer);

 private:
  class CheckThread;

  void timerCallback() override;
  void downloadFinished(const DownloadResult& result);

  ApplicationSettings& settings_;
  const std::function<juce::Component*()> dialogHost_;
  const UpdateCheckOptions options_;
  juce::String serviceUrl_;
  std::shared_ptr<UpdateCheckState> state_ = std::make_shared<UpdateCheckState>();
  std::unique_ptr<CheckThread> thread_;
  std::shared_ptr<DownloadThread> download_;
  // Messages posted to the message thread find the checker through this.
  std::shared_ptr<UpdateChecker*> self_ = std::make_shared<UpdateChecker*>(this);
};

}  // namespace morvanta
