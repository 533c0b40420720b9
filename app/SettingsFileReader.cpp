/*
 * Decides whether settings bytes may reach JUCE's XML parser, turns accepted ones into a ValueTree
 * and reads typed values from it. findInvalidText() first settles the encoding, then XmlShapeCheck
 * walks the structure and can work on single bytes. A refusal travels upwards as a reason in
 * words, and an empty string means accepted. The two readers at the end give the caller's fallback
 * for a value that is missing or does not read cleanly.
 */
#include "app/SettingsFileReader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvanta {
namespace {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF)
// holding only characters that XML allows (no NUL or other control
// characters but tab, line feed and carriage return; no U+FFFE or U+FFFF).
const char* findInvalidText(const unsigned char* p, const unsigned char* end) {
  while (p < end) {
    const unsigned c = *p;
    if (c == 0) return "a NUL byte";
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return "a control character";
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length = 0;
    unsigned lowest = 0;
    // Lead bytes start at 0xc2 because 0xc0 and 0xc1 could only begin overlong forms, and 0x80 to
    // 0xbf only continue a sequence.
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2, lowest = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3, lowest = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4, lowest = 0x10000;
    } else {
      return "bytes that are not UTF-8";
    }
    // Tested before the loop below reads p[1] and onwards, which could otherwise run past the end.
    if (end - p < length) return "a UTF-8 sequence cut off at the end";
    // The mask keeps the lead byte's payload bits. For e2 82 ac the length is 3 and the mask 0x0f,
    // so the value goes from 0x2 to 0x82 and then 0x20ac.
    unsigned value = c & (0x7fu >> length);
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xc0) != 0x80) return "bytes that are not UTF-8";
      value = (value << 6) | (p[i] & 0x3fu);
    }
    // `lowest` catches overlong forms: e0 80 80 decodes to 0, below 0x800. The other tests catch
    // ed a0 80, the surrogate 0xd800, and f4 90 80 80, which is 0x110000.
    if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return "bytes that are not UTF-8";
    if (value == 0xfffe || value == 0xffff) return "a character that XML does not allow";
    p += length;
  }
  return nullptr;
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isNameStart(unsigned char c) {
  // All bytes from 0x80 up count as name characters, so a multi-byte character stays whole within
  // a name.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A single pass over the document, keeping the open element names on a stack
// that never grows beyond the nesting limit. Attribute names must be unique
// within their tag (JUCE would keep both, and the tree would hold the key
// twice).
class XmlShapeCheck {
 public:
  // The names kept in open_ and attributeNames_ are views into these bytes, which must outlive the
  // check.
  XmlShapeCheck(const unsigned char* begin, const unsigned char* end) : p_(begin), end_(end) {}

  juce::String run() {
    static const unsigned char bom[] = {0xef, 0xbb, 0xbf};
    if (startsWith(std::string_view(reinterpret_cast<const char*>(bom), 3))) p_ += 3;
    // The space tells the XML declaration from an instruction whose name merely begins with xml,
    // such as xml-stylesheet; markup() refuses those.
    if (startsWith("<?xml") && p_ + 5 < end_ && isSpace(p_[5])) {
      if (!skipPast("?>")) return "the XML declaration is not closed";
    }
    while (p_ < end_) {
      if (isSpace(*p_)) {
        ++p_;
      } else if (*p_ != '<') {
        // Text is refused inside elements as well; only white space may stand between tags.
        return open_.empty() ? "text outside the root element" : "text inside an element";
      } else if (auto reason = markup(); reason.isNotEmpty()) {
        return reason;
      }
    }
    if (!open_.empty()) return "the element <" + name(open_.back()) + "> is not closed";
    // Spaces and comments alone leave open_ empty without ever closing a root, so this case needs
    // its own test.
    if (!rootClosed_) return "no root element";
    return {};
  }

 private:
  static juce::String name(std::string_view text) {
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
  }

  bool startsWith(std::string_view text) const {
    return static_cast<std::size_t>(end_ - p_) >= text.size() && std::memcmp(p_, text.data(), text.size()) == 0;
  }

  bool skipPast(std::string_view terminator) {
    for (; p_ < end_; ++p_)
      if (startsWith(terminator)) {
        p_ += terminator.size();
        return true;
      }
    return false;
  }

  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }

  // Returns an empty view and does not move when the next byte cannot start a name; callers treat
  // that as malformed.
  std::string_view readName() {
    const auto* start = p_;
    if (p_ < end_ && isNameStart(*p_))
      while (p_ < end_ && isNameChar(*p_)) ++p_;
    return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start)};
  }

  juce::String markup() {
    if (startsWith("<!--")) return skipPast("-->") ? juce::String() : "a comment is not closed";
    if (startsWith("<![CDATA[")) return "text inside an element";
    // Comments and CDATA sections start with the same two characters, so they have to be tested
    // first.
    if (startsWith("<!")) return "a DOCTYPE, ENTITY or other declaration";
    if (startsWith("<?")) return "a processing instruction";
    if (startsWith("</")) return closingTag();
    return openingTag();
  }

  juce::String closingTag() {
    p_ += 2;
    const auto tag = readName();
    skipSpace();
    if (p_ >= end_ || *p_ != '>') return "a closing tag is cut off or malformed";
    ++p_;
    // The test for an empty stack must come first, because back() needs an element.
    if (open_.empty() || open_.back() != tag) return "the closing tag </" + name(tag) + "> does not match";
    open_.pop_back();
    // Remembered so that openingTag() refuses a second root.
    if (open_.empty()) rootClosed_ = true;
    return {};
  }

  juce::String openingTag() {
    if (rootClosed_) return "more than one root element";
    ++p_;
    const auto tag = readName();
    if (tag.empty()) return "a tag without a name";
    attributeNames_.clear();
    for (;;) {
      // Noted before the spaces are skipped: a second attribute directly after a closing quote, as
      // in a="1"b="2", is malformed, while the end of the tag needs no space.
      const bool spaced = p_ < end_ && isSpace(*p_);
      skipSpace();
      if (p_ >= end_) return "the tag <" + name(tag) + "> is cut off";
      if (*p_ == '>' || startsWith("/>")) break;
      if (!spaced) return "malformed attributes in <" + name(tag) + ">";
      if (auto reason = attribute(tag); reason.isNotEmpty()) return reason;
    }
    if (*p_ == '/') {
      // An element closed within its own tag never enters open_, so it does not count towards the
      // nesting limit. As the root it completes the document.
      p_ += 2;
      if (open_.empty()) rootClosed_ = true;
      return {};
    }
    ++p_;
    if (static_cast<int>(open_.size()) >= maxSettingsNesting)
      return "elements nested more than " + juce::String(maxSettingsNesting) + " deep";
    open_.push_back(tag);
    return {};
  }

  juce::String attribute(std::string_view tag) {
    const auto key = readName();
    skipSpace();
    if (key.empty() || p_ >= end_ || *p_ != '=') return "malformed attributes in <" + name(tag) + ">";
    if (!attributeNames_.insert(key).second) return "the attribute " + name(key) + " twice in <" + name(tag) + ">";
    // JUCE turns such attributes into binary values, trusting the size they state.
    if (key.starts_with("base64:")) return "a base-64 attribute in <" + name(tag) + ">";
    ++p_;
    skipSpace();
    if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return "an attribute value without quotes in <" + name(tag) + ">";
    // Keeping the opening quote lets the other kind appear inside the value.
    const auto quote = *p_++;
    while (p_ < end_ && *p_ != quote) {
      if (*p_ == '<') return "a '<' inside an attribute value";
      if (*p_ == '&') {
        // entityReference() moves p_ past the semicolon itself, so this branch does not advance.
        if (!entityReference()) return "an unknown entity reference";
      } else {
        ++p_;
      }
    }
    if (p_ >= end_) return "an attribute value is not closed";
    ++p_;
    return {};
  }

  bool entityReference() {
    for (const char* known : {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"})
      if (startsWith(known)) {
        p_ += std::strlen(known);
        return true;
      }
    if (!startsWith("&#")) return false;
    p_ += 2;
    const bool hex = p_ < end_ && *p_ == 'x';
    if (hex) ++p_;
    std::uint32_t value = 0;
    int digits = 0;
    // Eight digits fit into 32 bits even in hexadecimal. A ninth is consumed only so that the test
    // after the loop refuses the reference, so a wrapped value is never used.
    for (; p_ < end_ && digits <= 8; ++p_, ++digits) {
      const int digit = juce::CharacterFunctions::getHexDigitValue(*p_);
      // One digit reader serves both bases, so a to f must be turned away in a decimal reference.
      // The digits 41 give 0x41 after an x and 41 without it.
      if (digit < 0 || (!hex && digit > 9)) break;
      value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
    }
    if (digits == 0 || digits > 8 || p_ >= end_ || *p_ != ';') return false;
    ++p_;
    // Only characters that XML allows in a document.
    const bool allowed = value == 0x9 || value == 0xa || value == 0xd ||
                         (value >= 0x20 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff) && value != 0xfffe &&
                          value != 0xffff);
    return allowed;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  std::vector<std::string_view> open_;
  std::unordered_set<std::string_view> attributeNames_;  // of the tag being read
  bool rootClosed_ = false;
};

}  // namespace

juce::String checkSettingsXml(const char* data, std::size_t size) {
  // Tested before any byte is read. A size within this limit also fits the int that
  // readSettingsXml() casts it to.
  if (size > maxSettingsFileBytes) return "larger than 128 MiB";
  const auto* begin = reinterpret_cast<const unsigned char*>(data);
  if (const char* bad = findInvalidText(begin, begin + size)) return juce::String("it holds ") + bad;
  return XmlShapeCheck(begin, begin + size).run();
}

SettingsReadResult readSettingsXml(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  if (auto reason = checkSettingsXml(bytes, size); reason.isNotEmpty()) return {{}, reason};
  // The check above skips a byte order mark by itself; here it is cut off so that the parser
  // starts at the markup.
  if (size >= 3 && std::memcmp(bytes, "\xef\xbb\xbf", 3) == 0) bytes += 3, size -= 3;
  juce::XmlDocument document(juce::String::fromUTF8(bytes, static_cast<int>(size)));
  const auto xml = document.getDocumentElement();
  // Text that passes the shape check can still fail in JUCE's parser, whose own message is added
  // when it has one.
  if (xml == nullptr) {
    const auto error = document.getLastParseError();
    return {{}, "not an XML document" + (error.isNotEmpty() ? ": " + error : juce::String())};
  }
  auto tree = juce::ValueTree::fromXml(*xml);
  if (!tree.isValid()) return {{}, "not a settings tree"};
  return {tree, {}};
}

bool readSettingBool(const juce::ValueTree& tree, const juce::Identifier& key, bool fallback) {
  const auto* value = tree.getPropertyPointer(key);
  if (value == nullptr) return fallback;
  if (value->isBool()) return static_cast<bool>(*value);
  if (value->isInt() || value->isInt64()) {
    const auto number = static_cast<juce::int64>(*value);
    // Only 0 and 1 count as stored flags; 2 gives the fallback, not true.
    return number == 0 || number == 1 ? number == 1 : fallback;
  }
  // Values loaded from XML arrive as text, so this is the usual path after a restart. The
  // comparison is exact: "TRUE" gives the fallback.
  const auto text = value->toString();
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  return fallback;
}

int readSettingInt(const juce::ValueTree& tree, const juce::Identifier& key, int fallback) {
  const auto* value = tree.getPropertyPointer(key);
  if (value == nullptr) return fallback;
  if (value->isInt()) return static_cast<int>(*value);
  // Other types go through their text, 64-bit integers included, so 3000000000 is reported as out
  // of range and gives the fallback instead of wrapping.
  const auto text = value->toString().toStdString();
  int number = 0;
  const auto* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // The whole text must be the number: "12px" stops after 12, before the end, and gives the
  // fallback, as do "+12" and " 12".
  return error == std::errc() && stop == end && !text.empty() ? number : fallback;
}

}  // namespace morvanta
