#pragma once

#include <functional>

namespace morvanta {

// How long a quit waits for closed dialogs to go before it asks again.
inline constexpr int quitRetryDelayMs = 100;

// The quit protocol: when modal components are open, ends every one of them
// (topmost first) with result 0 and calls `retry` once, quitRetryDelayMs
// later; otherwise calls `quit` now. Answers whether it quit. Message thread.
bool closeModalComponentsThenQuit(const std::function<void()>& quit, std::function<void()> retry);

}  // namespace morvanta
