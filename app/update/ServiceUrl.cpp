/*
 * Takes an address apart by hand and judges it by its scheme and host. checkServiceUrl and
 * serviceUrlHost both go through parse, so a text that parse refuses has no host either. parse
 * looks at the whole text first, then cuts out scheme, authority, port and host in that order and
 * returns at the first thing wrong. The environment check stands apart: its answer reaches
 * checkServiceUrl only as the allowLoopbackHttp argument.
 */
#include "app/update/ServiceUrl.h"

#include <cstdlib>
#include <iostream>
#include <mutex>

namespace morvanta {
namespace {

struct ParsedUrl {
  juce::String scheme;  // lower-cased
  juce::String host;    // lower-cased
};

bool isHostCharacter(juce::juce_wchar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Splits "scheme://host[:port][/...]"; the failure names what is wrong.
juce::Result parse(const juce::String& text, ParsedUrl& parsed) {
  if (text.isEmpty()) return juce::Result::fail("the address is empty");
  if (text.length() > maxServiceUrlLength) return juce::Result::fail("the address is longer than 2048 characters");
  for (auto p = text.getCharPointer(); !p.isEmpty(); ++p) {
    const auto c = *p;
    // Only 0x21 to 0x7e pass, so the searches below work on plain ASCII.
    if (c <= 0x20 || c >= 0x7f)
      return juce::Result::fail("the address holds white space, control or non-ASCII characters");
    if (c == '\\') return juce::Result::fail("the address holds a backslash");
  }
  const int colon = text.indexOf("://");
  // Covers both a missing separator (-1) and an empty scheme, as in "://host" (0).
  if (colon <= 0) return juce::Result::fail("the address is not absolute");
  parsed.scheme = text.substring(0, colon).toLowerCase();
  const auto rest = text.substring(colon + 3);
  const int end = rest.indexOfAnyOf("/?#");
  const auto authority = end < 0 ? rest : rest.substring(0, end);
  if (authority.containsChar('@')) return juce::Result::fail("the address holds a user name or password");
  auto host = authority;
  // With the last colon, "a:b:80" gives port "80" and host "a:b", which the host character check
  // then refuses.
  if (const int portColon = authority.lastIndexOfChar(':'); portColon >= 0) {
    const auto port = authority.substring(portColon + 1);
    host = authority.substring(0, portColon);
    // The length test comes before getIntValue, so the number is at most 99999 and cannot overflow
    // an int.
    if (port.isEmpty() || port.length() > 5 || !port.containsOnly("0123456789") || port.getIntValue() < 1 ||
        port.getIntValue() > 65535)
      return juce::Result::fail("the address has an invalid port");
  }
  if (host.isEmpty()) return juce::Result::fail("the address has no host");
  for (auto p = host.getCharPointer(); !p.isEmpty(); ++p)
    if (!isHostCharacter(*p)) return juce::Result::fail("the address has an invalid host");
  parsed.host = host.toLowerCase();
  return juce::Result::ok();
}

}  // namespace

juce::Result checkServiceUrl(const juce::String& text, bool allowLoopbackHttp) {
  ParsedUrl parsed;
  if (auto result = parse(text, parsed); result.failed()) return result;
  if (parsed.scheme == "https") return juce::Result::ok();
  // The host is compared as text, so "localhost" does not pass.
  if (parsed.scheme == "http" && allowLoopbackHttp && parsed.host == "127.0.0.1") return juce::Result::ok();
  return juce::Result::fail("the address is not an https address");
}

juce::String serviceUrlHost(const juce::String& text) {
  ParsedUrl parsed;
  return parse(text, parsed).wasOk() ? parsed.host : juce::String();
}

bool loopbackHttpAllowedByEnvironment() {
  const char* value = std::getenv("MORVANTA_TEST_LOOPBACK_HTTP");
  if (value == nullptr || juce::String(value) != "1") return false;
  static std::once_flag said;
  std::call_once(said, [] { std::cerr << "Update check: test-only loopback HTTP allowed" << std::endl; });
  return true;
}

}  // namespace morvanta
