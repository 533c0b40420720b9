#pragma once

// The rule for the addresses the program contacts on its own (the update
// service, its download links, the online documentation): absolute https
// URLs with a host name or IPv4 address (letters, digits, "-" and ".") and
// an optional port, no user name or password, at most 2,048 printable ASCII characters with no white space.
// Anything else (relative paths, http, file:, ftp:, data: ...) is refused.
//
// Tests run their server on the loopback interface without TLS: with the
// allowance, http://127.0.0.1[:port]/... passes too (that exact host only).
// The program takes the allowance only from the environment variable
// MORVANTA_TEST_LOOPBACK_HTTP=1, and says so on standard error.

#include <juce_core/juce_core.h>

namespace morvanta {

inline constexpr int maxServiceUrlLength = 2048;

// Ok, or a failure whose message says why the text is refused.
juce::Result checkServiceUrl(const juce::String& text, bool allowLoopbackHttp);

// The host of a URL the rule accepts, lower-cased; "" for any other text.
juce::String serviceUrlHost(const juce::String& text);

// Whether MORVANTA_TEST_LOOPBACK_HTTP=1 is set. The first call that finds it
// prints "Update check: test-only loopback HTTP allowed" on standard error.
bool loopbackHttpAllowedByEnvironment();

}  // namespace morvanta
