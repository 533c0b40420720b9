/*
 * Carries one update check from a timer to a worker thread and back to the message thread. start()
 * stores the service address and arms the timer, whose callback creates the CheckThread; that
 * thread fills the shared state under its mutex and posts promptUpdate(), which can lead on to
 * startDownload() and downloadFinished(). The posted and delayed callbacks hold only a weak
 * pointer to self_, so once shutdown() has reset it they do nothing.
 */
#include "app/update/UpdateChecker.h"

#include <iostream>

#include "app/AppFolders.h"
#include "app/AppVersion.h"
#include "app/ApplicationSettings.h"
#include "app/update/DownloadWindow.h"
#include "app/update/ServiceUrl.h"
#include "ui/editor/MessageDialogs.h"

namespace morvanta {
namespace {

constexpr int messageDelayMs = 500;

void say(const juce::String& line) { std::cerr << "Update check: " << line << std::endl; }

}  // namespace

UpdateCheckOptions UpdateCheckOptions::forThisProcess() {
  UpdateCheckOptions options;
  options.allowLoopbackHttp = loopbackHttpAllowedByEnvironment();
  return options;
}

// Sends the one request, reads the reply and hands the outcome to the
// message thread.
class UpdateChecker::CheckThread : public juce::Thread {
 public:
  // Copies what the thread needs, so run() does not read the checker's members while the message
  // thread uses them; only state_ is shared. The owner's serviceUrl_ must be set by now, because
  // url_ is built from it here.
  explicit CheckThread(UpdateChecker& owner)
      : juce::Thread("Update Check"),
        url_(requestUrl(owner.serviceUrl_)),
        serviceUrl_(owner.serviceUrl_),
        options_(owner.options_),
        state_(owner.state_),
        self_(owner.self_) {}
  ~CheckThread() override { cancelAndWait(); }

  void cancelAndWait() {
    // The slot is cancelled before the wait because the exit flag alone does not interrupt a
    // blocked connect or read. The wait has no time limit (-1). A second call, as when shutdown()
    // is followed by the destructor, finds the thread ended and returns.
    signalThreadShouldExit();
    slot_.cancel();
    waitForThreadToExit(-1);
  }

 private:
  void run() override {
    const auto verdict = ask();
    // A cancelled request can come back as a refusal; leaving here keeps it from being printed,
    // stored or posted.
    if (slot_.isCancelled()) return;
    if (verdict.kind == UpdateReplyVerdict::Kind::refused) say("no update: " + verdict.reason);
    {
      const std::lock_guard<std::mutex> hold(state_->mutex);
      // The three fields change under one lock, so a reader sees them as one set. replyReceived is
      // set for refusals and "no update" too; updateAvailable tells an offer apart.
      state_->updateAvailable = verdict.kind == UpdateReplyVerdict::Kind::offer;
      state_->offer = verdict.offer;
      state_->replyReceived.store(true);
    }
    // Captures the weak pointer and not the thread, which may be destroyed before the message is
    // delivered.
    juce::MessageManager::callAsync([self = self_] {
      if (auto checker = self.lock()) (*checker)->promptUpdate();
    });
  }

  UpdateReplyVerdict ask() {
    auto refuse = [](const juce::String& reason) {
      return UpdateReplyVerdict{UpdateReplyVerdict::Kind::refused, {}, reason};
    };
    auto request = options_.openRequest(url_, options_.timeoutMs);
    if (request == nullptr) return refuse("the request could not be made");
    // A false answer means cancel() came first. The empty verdict returned here is then dropped by
    // run().
    if (!slot_.enter(*request)) return {};
    // Declared after request and so destroyed before it: every return below unpublishes the stream
    // while it still exists, and cancel() cannot reach a destroyed one.
    struct Leave {
      RequestSlot& slot;
      ~Leave() { slot.leave(); }
    } leave{slot_};
    const bool connected = request->connect(nullptr);
    const int status = connected ? request->getStatusCode() : 0;
    if (status <= 0) return refuse("the service could not be reached");
    if (status != 200) return refuse("the service answered HTTP " + juce::String(status));
    const auto body = readBody(*request, maxUpdateReplyBytes);
    // Tested before failed, since readBody stops early on an oversized body and leaves failed
    // unset.
    if (body.overLimit) return refuse("the reply is larger than 64 KiB");
    if (body.failed) return refuse("the reply broke off (time-out or lost connection)");
    return readUpdateReply(body.bytes.getData(), body.bytes.getSize(), serviceUrl_, options_.allowLoopbackHttp);
  }

  const juce::URL url_;
  const juce::String serviceUrl_;
  const UpdateCheckOptions options_;
  const std::shared_ptr<UpdateCheckState> state_;
  const std::weak_ptr<UpdateChecker*> self_;
  RequestSlot slot_;
};

UpdateChecker::UpdateChecker(ApplicationSettings& settings, std::function<juce::Component*()> dialogHost,
                             UpdateCheckOptions options)
    : settings_(settings), dialogHost_(std::move(dialogHost)), options_(std::move(options)) {}

UpdateChecker::~UpdateChecker() { shutdown(); }

juce::URL UpdateChecker::requestUrl(const juce::String& updateUrl) {
  return juce::URL(updateUrl).withParameter("version", applicationVersion).withParameter("platform", updatePlatform);
}

bool UpdateChecker::start() {
  // thread_ stays set after the check has run, so one checker makes at most one check.
  if (thread_ != nullptr || isTimerRunning() || !settings_.getCheckUpdates()) return false;
  const auto address = settings_.getUpdateUrl();
  if (address.isEmpty()) return false;
  if (const auto rule = checkServiceUrl(address, options_.allowLoopbackHttp); rule.failed()) {
    say("\"updateUrl\" is ignored: " + rule.getErrorMessage());
    return false;
  }
  // Asked only for https, so a loopback http address still works with a libcurl that lacks TLS.
  if (address.startsWithIgnoreCase("https:") && !httpsIsAvailable()) {
    say("libcurl cannot make https requests here; no check is made");
    return false;
  }
  serviceUrl_ = address;
  startTimer(options_.startDelayMs);
  return true;
}

void UpdateChecker::timerCallback() {
  // A JUCE timer repeats until stopped; another tick would replace thread_ with a new check.
  stopTimer();
  thread_ = std::make_unique<CheckThread>(*this);
  thread_->startThread();
}

void UpdateChecker::shutdown() {
  stopTimer();
  // Reset before the waits, so a result posted while a thread is winding down finds an expired
  // pointer.
  self_.reset();
  if (thread_ != nullptr) thread_->cancelAndWait();
  if (download_ != nullptr) download_->cancelAndWait();
}

void UpdateChecker::promptUpdate() {
  // Read again because the setting may have been switched off since start().
  if (!settings_.getCheckUpdates()) return;
  UpdateOffer offer;
  {
    // The offer is copied out and the lock released before any callback or dialog runs.
    const std::lock_guard<std::mutex> hold(state_->mutex);
    if (!state_->replyReceived.load() || !state_->updateAvailable || state_->offer.version.isEmpty()) return;
    offer = state_->offer;
  }
  if (onUpdateAvailable) {
    onUpdateAvailable(offer);
    return;
  }
  auto* host = dialogHost_ ? dialogHost_() : nullptr;
  if (host == nullptr) return;
  std::weak_ptr<UpdateChecker*> self = self_;
  // The underscore is the place for the version: 1.0.2 gives "Morvanta 1.0.2 is available.
  // Download update?" before translation. Only result 1 starts the download.
  showOkCancelDialog(TRANS("Update Available"),
                     TRANS("Morvanta _ is available. Download update?").replace("_", offer.version), TRANS("Yes"), {},
                     *host, [self, offer](int result) {
                       if (auto checker = self.lock(); checker != nullptr && result == 1)
                         (*checker)->startDownload(offer);
                     });
}

void UpdateChecker::startDownload(const UpdateOffer& offer) {
  auto* host = dialogHost_ ? dialogHost_() : nullptr;
  // A running download blocks a second one; a finished one is replaced below.
  if (host == nullptr || (download_ != nullptr && download_->isThreadRunning())) return;
  // A folder set in the options wins over the one under the app data folder.
  auto folder = options_.downloadsFolder;
  if (folder == juce::File())
    if (const auto appData = getAppDataFolder(); appData != juce::File()) folder = appData.getChildFile("downloads");
  DownloadRequest request{juce::URL(offer.downloadLink), folder, updateFileName, offer.size, offer.sha256,
                          options_.downloadTimeoutMs};
  std::weak_ptr<UpdateChecker*> self = self_;
  // Keeping the returned thread in download_ is what keeps the download going, and it lets
  // shutdown() cancel it.
  download_ = showDownloadWindow(
      *host, std::move(request), TRANS("Please wait while the update is being downloaded..."),
      [self](const DownloadResult& result) {
        if (auto checker = self.lock()) (*checker)->downloadFinished(result);
      },
      options_.openRequest);
}

void UpdateChecker::downloadFinished(const DownloadResult& result) {
  const auto text = describeDownloadResult(result);
  auto* host = dialogHost_ ? dialogHost_() : nullptr;
  // With no text to show or nowhere to show it, the hook is called at once, without the delay.
  if (text.isEmpty() || host == nullptr) {
    if (onDownloadFinished) onDownloadFinished(result);
    return;
  }
  const bool ok = result.outcome == DownloadOutcome::ok;
  std::weak_ptr<UpdateChecker*> self = self_;
  // The host component may be deleted during the 500 ms, in which case SafePointer turns null. If
  // it or the checker is gone, neither the message nor the hook follows.
  juce::Timer::callAfterDelay(
      messageDelayMs, [self, target = juce::Component::SafePointer<juce::Component>(host), text, ok, result] {
        auto checker = self.lock();
        if (checker == nullptr || target == nullptr) return;
        showMessageDialog(ok ? infoIconKind : warningIconKind,
                          ok ? TRANS("Update Downloaded") : TRANS("Download Failed"), text, {}, *target, {});
        if ((*checker)->onDownloadFinished) (*checker)->onDownloadFinished(result);
      });
}

}  // namespace morvanta
