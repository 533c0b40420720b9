/*
 * Turns the reply's raw bytes into a verdict: no update, an offer, or a refusal with its reason.
 * Checks on the bytes come first, then the shape scan, the JSON parser and the single fields, and
 * the first failure ends the reading. The offer is filled in only after every check has passed, so
 * its fields can be used together.
 */
#include "app/update/UpdateReply.h"

#include <cstring>

#include "app/update/ServiceUrl.h"

namespace morvanta {
namespace {

UpdateReplyVerdict refuse(const juce::String& reason) { return {UpdateReplyVerdict::Kind::refused, {}, reason}; }

bool isVersionText(const juce::String& text) {
  return text.length() >= 1 && text.length() <= 32 &&
         text.containsOnly("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.+~-");
}

bool isSha256Text(const juce::String& text) {
  return text.length() == 64 && text.containsOnly("0123456789abcdefABCDEF");
}

}  // namespace

// One pass that tracks only depth, strings and escapes. Kinds of brackets are not paired: "{]"
// passes here and is left to the parser.
juce::Result checkJsonShape(const juce::String& text, int maxDepth) {
  int depth = 0;
  bool inString = false, escaped = false, closed = false;
  for (auto p = text.getCharPointer(); !p.isEmpty(); ++p) {
    const auto c = *p;
    if (inString) {
      // An escaped character is skipped whatever it is, so in "a\"}" the inner quote does not end
      // the string and the brace is not counted.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (closed) {
      if (!juce::CharacterFunctions::isWhitespace(c)) return juce::Result::fail("text after the JSON value");
      continue;
    }
    if (depth == 0 && c != '{' && c != '[') {
      if (juce::CharacterFunctions::isWhitespace(c)) continue;
      return juce::Result::fail("not a JSON object");
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      // Counted before the comparison: with maxDepth 8 the eighth open bracket passes and the
      // ninth fails.
      if (++depth > maxDepth) return juce::Result::fail("JSON nested too deep");
    } else if (c == '}' || c == ']') {
      // depth cannot fall below zero, because a closing bracket at depth 0 has already been
      // refused above.
      if (--depth == 0) closed = true;
    }
  }
  // Also reached by empty text, text of white space only and a string left open.
  if (!closed) return juce::Result::fail("the JSON text is cut off");
  return juce::Result::ok();
}

UpdateReplyVerdict readUpdateReply(const void* data, std::size_t size, const juce::String& serviceUrl,
                                   bool allowLoopbackHttp) {
  // The bound also keeps the casts of size to int below within range.
  if (size > maxUpdateReplyBytes) return refuse("the reply is larger than 64 KiB");
  const auto* bytes = static_cast<const char*>(data);
  // The size test keeps memchr from being called on an empty reply, whose pointer may be null.
  if (size > 0 && std::memchr(bytes, 0, size) != nullptr) return refuse("the reply is not text");
  if (!juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(size))) return refuse("the reply is not text");
  const auto text = juce::String::fromUTF8(bytes, static_cast<int>(size));
  // The default verdict is noUpdate, which the checker does not report as a refusal.
  if (text.startsWith("status-")) return {};

  if (auto shape = checkJsonShape(text, maxUpdateReplyNesting); shape.failed()) return refuse(shape.getErrorMessage());
  juce::var reply;
  if (auto parsed = juce::JSON::parse(text, reply); parsed.failed())
    return refuse("the reply is not JSON (" + parsed.getErrorMessage() + ")");
  auto* object = reply.getDynamicObject();
  // An array passes the shape scan and the parser but is refused here.
  if (object == nullptr) return refuse("the reply is not a JSON object");

  const auto& links = object->getProperty("downloadLinks");
  // A missing property reads as a void var, so the type tests here and below refuse absent fields
  // too.
  if (!links.isArray() || links.size() == 0) return refuse("no download links");
  for (const auto& link : *links.getArray())
    if (!link.isString()) return refuse("a download link is not a string");
  const auto& version = object->getProperty("version");
  if (!version.isString() || !isVersionText(version.toString())) return refuse("no usable version");
  const auto& sha256 = object->getProperty("sha256");
  if (!sha256.isString() || !isSha256Text(sha256.toString())) return refuse("no usable sha256");
  const auto& sizeValue = object->getProperty("size");
  // A quoted "1024" or a fractional 1024.0 is refused; only JSON integers pass.
  if (!(sizeValue.isInt() || sizeValue.isInt64())) return refuse("no usable size");
  const auto announced = static_cast<juce::int64>(sizeValue);
  // Both ends are allowed: 1 byte and 268435456 bytes.
  if (announced <= 0 || announced > maxUpdateDownloadBytes) return refuse("the size is not between 1 and 256 MiB");

  const auto link = links[0].toString();
  if (auto rule = checkServiceUrl(link, allowLoopbackHttp); rule.failed())
    return refuse("the download link is refused: " + rule.getErrorMessage());
  // Only lower-cased hosts are compared, so a link to "Updates.example:8443" matches a service at
  // "updates.example".
  if (serviceUrlHost(link) != serviceUrlHost(serviceUrl))
    return refuse("the download link names another host than the update service");

  UpdateReplyVerdict verdict;
  verdict.kind = UpdateReplyVerdict::Kind::offer;
  verdict.offer = {version.toString(), link, sha256.toString().toLowerCase(), announced};
  return verdict;
}

}  // namespace morvanta
