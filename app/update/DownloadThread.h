#pragma once

// Downloading an update
// ---------------------
// A DownloadThread copies one URL into <folder>/<name>. It writes only
// <name>.part (made anew, mode 0600, after a stale one is removed), counts
// the bytes as they arrive (the Content-Length header never sizes anything),
// and stops at the announced size + 1. Only when exactly the announced number
// of bytes arrived and their SHA-256 matches is the part file renamed over
// the target, in one rename in the same folder; on every other outcome the
// part file is deleted and an older complete file stays as it was. Only HTTP
// status 200 counts; no redirect is followed. The file is never run, opened
// or made executable.
//
// Progress and the cancel request are atomics that the download window's
// timer reads and writes; the outcome goes to the completion function on the
// message thread. cancel() also cancels the request in flight, so the thread
// ends within about a second.

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

#include "app/update/WebRequest.h"

namespace morvanta {

enum class DownloadOutcome {
  ok,
  httpError,
  tooLarge,
  incomplete,
  hashMismatch,
  cancelled,
  timedOut,
  ioError,
  networkError
};

struct DownloadRequest {
  juce::URL url;
  juce::File folder;
  juce::String fileName;
  juce::int64 size = 0;  // announced bytes (1 or more)
  juce::String sha256;   // announced hash, 64 hex digits
  int timeoutMs = 30000;
};

struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::cancelled;
  int httpStatus = 0;  // for httpError
  juce::File file;     // the target file (it exists only for ok)
};

// The text a user reads for a result: "The update was downloaded to: <path>"
// or "The update could not be downloaded: <reason>"; empty for a cancel.
juce::String describeDownloadResult(const DownloadResult& result);

class DownloadThread : public juce::Thread {
 public:
  using Completion = std::function<void(const DownloadResult&)>;

  // `onComplete` runs on the message thread once the thread has finished
  // (not when the thread is destroyed before that message is delivered).
  DownloadThread(DownloadRequest request, Completion onComplete, OpenRequest openRequest = openGetRequest);
  // Cancels and waits for the thread.
  ~DownloadThread() override;

  // Asks the thread to stop (any thread).
  void cancel();
  // cancel(), then waits until the thread has ended (no time limit: the
  // request is cancelled, so this is short).
  void cancelAndWait();

  // 0 to 1.
  double progress() const { return progress_.load(std::memory_order_relaxed); }
  const DownloadRequest& request() const { return request_; }

 private:
  void run() override;
  DownloadResult download();

  const DownloadRequest request_;
  const OpenRequest openRequest_;
  std::shared_ptr<Completion> onComplete_;
  std::atomic<double> progress_{0.0};
  RequestSlot slot_;
};

}  // namespace morvanta
