/*
 * Builds GET requests, reads their bodies up to a limit and lets another thread cancel them. One
 * mutex in RequestSlot covers both the pointer and the flag, so cancel() either reaches the
 * published stream or makes a later enter() fail.
 */
#include "app/update/WebRequest.h"

#include <curl/curl.h>

namespace morvanta {

std::unique_ptr<juce::WebInputStream> openGetRequest(const juce::URL& url, int timeoutMs) {
  // The false argument selects GET instead of POST.
  auto request = std::make_unique<juce::WebInputStream>(url, false);
  request->withNumRedirectsToFollow(0).withConnectionTimeout(timeoutMs);
  return request;
}

bool httpsIsAvailable() {
  const auto* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || info->protocols == nullptr) return false;
  // libcurl ends its protocol list with a null pointer.
  for (auto* protocol = info->protocols; *protocol != nullptr; ++protocol)
    if (juce::String(*protocol) == "https") return true;
  return false;
}

bool RequestSlot::enter(juce::WebInputStream& request) {
  const std::lock_guard<std::mutex> hold(mutex_);
  if (cancelled_) return false;
  current_ = &request;
  return true;
}

void RequestSlot::leave() {
  const std::lock_guard<std::mutex> hold(mutex_);
  current_ = nullptr;
}

void RequestSlot::cancel() {
  const std::lock_guard<std::mutex> hold(mutex_);
  cancelled_ = true;
  // Called with the mutex held, so leave() waits and the stream cannot be destroyed during the
  // call.
  if (current_ != nullptr) current_->cancel();
}

bool RequestSlot::isCancelled() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return cancelled_;
}

BodyRead readBody(juce::WebInputStream& request, std::size_t limit) {
  constexpr std::size_t piece = 4096;
  BodyRead body;
  char buffer[piece];
  while (!request.isExhausted()) {
    // The extra byte tells a full body from an oversized one: at limit 65536 with 65536 bytes
    // read, wanted is 1, and one more byte sets overLimit.
    const auto wanted = std::min(piece, limit + 1 - body.bytes.getSize());
    const int got = request.read(buffer, static_cast<int>(wanted));
    if (got <= 0) break;
    body.bytes.append(buffer, static_cast<std::size_t>(got));
    if (body.bytes.getSize() > limit) {
      body.overLimit = true;
      return body;
    }
  }
  body.failed = request.isError();
  return body;
}

}  // namespace morvanta
