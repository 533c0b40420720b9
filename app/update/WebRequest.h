#pragma once

// The program's HTTP GET requests (the update check and the download), made
// with JUCE's WebInputStream on libcurl: no redirect is followed (a redirect
// answer is just a status that is not 200), certificates are checked as
// libcurl does by default, and a transfer that stalls for the time-out ends
// with an error. Requests are made on background threads only; another
// thread can cancel one at any time through its RequestSlot.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>

namespace morvanta {

// Makes the (not yet connected) stream for a GET of `url`.
using OpenRequest = std::function<std::unique_ptr<juce::WebInputStream>(const juce::URL& url, int timeoutMs)>;

// The standard request: GET, no redirects, `timeoutMs` as the connection and
// stall time-out.
std::unique_ptr<juce::WebInputStream> openGetRequest(const juce::URL& url, int timeoutMs);

// Whether the libcurl this program runs with speaks https.
bool httpsIsAvailable();

// Where the running request of a thread can be reached from other threads.
class RequestSlot {
 public:
  // Publishes the request the calling thread is about to connect; false when
  // cancel() came first (the request must then not be used).
  bool enter(juce::WebInputStream& request);
  // Unpublishes it (before the thread destroys it).
  void leave();
  // Cancels the published request, and any entered later. Any thread.
  void cancel();
  bool isCancelled() const;

 private:
  mutable std::mutex mutex_;
  juce::WebInputStream* current_ = nullptr;
  bool cancelled_ = false;
};

// The result of reading a response body up to a limit.
struct BodyRead {
  juce::MemoryBlock bytes;  // at most limit + 1 bytes
  bool overLimit = false;   // more than `limit` bytes were sent
  bool failed = false;      // the transfer broke off (time-out, cut connection, cancel)
};

// Reads the body of a connected request in pieces until its end or until
// more than `limit` bytes have arrived.
BodyRead readBody(juce::WebInputStream& request, std::size_t limit);

}  // namespace morvanta
