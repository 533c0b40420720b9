#pragma once

// The update service's reply
// --------------------------
// The reply to "<updateUrl>?version=<ours>&platform=linux-x86_64" is either
// a text that begins with "status-" (no update; the service decides, the
// program compares no versions) or a JSON object that offers an update:
//   {"version": "1.0.2", "downloadLinks": ["https://<same host>/..."],
//    "sha256": "<64 hex digits>", "size": <bytes>}
// "version" is 1 to 32 of [0-9A-Za-z.+~-]; every link is a string, and the
// first one is the one used: it must pass the address rule (ServiceUrl.h) and
// name the service's own host; "size" is an integer from 1 to 256 MiB.
//
// The bytes come from the network and are treated as hostile: at most
// 64 KiB are read (more is refused), they must be UTF-8 without NUL, and a
// JSON text is pre-scanned (one object, nesting at most 8 outside strings,
// nothing after it) before JUCE's parser sees it. Anything that does not fit
// is "no update" with a reason.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace morvanta {

inline constexpr std::size_t maxUpdateReplyBytes = 64 * 1024;
inline constexpr juce::int64 maxUpdateDownloadBytes = juce::int64{256} * 1024 * 1024;
inline constexpr int maxUpdateReplyNesting = 8;

struct UpdateOffer {
  juce::String version;
  juce::String downloadLink;
  juce::String sha256;  // lower case
  juce::int64 size = 0;
};

struct UpdateReplyVerdict {
  enum class Kind { noUpdate, offer, refused };
  Kind kind = Kind::noUpdate;
  UpdateOffer offer;    // for offer
  juce::String reason;  // for refused: why
};

// Reads the reply bytes of the service at `serviceUrl`.
UpdateReplyVerdict readUpdateReply(const void* data, std::size_t size, const juce::String& serviceUrl,
                                   bool allowLoopbackHttp);

// Ok when `text` is one JSON object or array, nested at most `maxDepth`
// deep outside strings, with nothing but white space after it.
juce::Result checkJsonShape(const juce::String& text, int maxDepth);

}  // namespace morvanta
