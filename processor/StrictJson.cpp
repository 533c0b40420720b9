/*
 * Checks a JSON text byte by byte and gives it to JUCE's parser only when it passes.
 * parseStrictJson tests the size, then the UTF-8 form, then runs prescan over the parts outside
 * strings, which bounds nesting and number lengths. Grammar errors that prescan does not look for
 * are left to the parser. joinSurrogatePairs is a separate step for texts that hold surrogate code
 * points.
 */
#include "processor/StrictJson.h"

#include <vector>

namespace morvanta {
namespace {

// Eighteen nines stay below the signed 64-bit limit of about 9.22e18; nineteen would not.
constexpr int maxIntegerDigits = 18;  // JUCE sums them in a signed 64-bit integer
constexpr int maxExponentDigits = 4;  // and the exponent in an int

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "line:column: error: <message>" for the byte at `offset`, counted as JUCE
// counts its own parse errors (in code points, from 1).
juce::Result failAt(const char* text, std::size_t offset, const juce::String& message) {
  // In the text "[1]", line feed, "x", the x at offset 4 is reported as 2:1.
  int line = 1;
  int column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xc0) == 0x80) continue;  // a continuation byte belongs to the code point before it
    ++column;
    if (byte == '\n') {
      column = 1;
      ++line;
    }
  }
  return juce::Result::fail(juce::String(line) + ":" + juce::String(column) + ": error: " + message);
}

// Checks a number that starts at text[i] ("-" or a digit) and moves i to the
// first byte after it.
juce::Result scanNumber(const char* text, std::size_t size, std::size_t& i) {
  // Errors point at the start of the number, not at the byte where the check failed.
  const std::size_t start = i;
  if (text[i] == '-') {
    ++i;
    if (i == size || !isDigit(text[i])) return failAt(text, start, "expected a digit after '-'");
  }
  std::size_t digits = 0;
  for (; i < size && isDigit(text[i]); ++i) ++digits;
  if (digits > maxIntegerDigits) return failAt(text, start, "number with more than 18 digits before its point");
  if (i < size && text[i] == '.')
    for (++i; i < size && isDigit(text[i]);) ++i;
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < size && text[i] == '0') ++i;
    // Leading zeros were skipped above and do not count: "1e00012" has two exponent digits and
    // passes, "1e12345" is refused.
    std::size_t exponentDigits = 0;
    for (; i < size && isDigit(text[i]); ++i) ++exponentDigits;
    if (exponentDigits > maxExponentDigits) return failAt(text, start, "number with an exponent of more than 4 digits");
  }
  return juce::Result::ok();
}

// The checks outside strings (see the header). Strings may be quoted with
// either quote character, as JUCE's parser allows; a backslash hides the
// byte after it. An unterminated string is left for the parser to refuse.
juce::Result prescan(const char* text, std::size_t size) {
  int depth = 0;
  // Set when the outermost bracket closes; from then on only white space may follow. "{} x" fails
  // at 1:4.
  bool ended = false;
  for (std::size_t i = 0; i < size;) {
    const char c = text[i];
    if (ended) {
      if (!isJsonSpace(c)) return failAt(text, i, "text after the end of the document");
      ++i;
    } else if (c == '"' || c == '\'') {
      // Brackets and digits inside a string are passed over here and never counted. Skipping two
      // bytes after a backslash can move i past the end, which is why the loops test i < size and
      // not equality.
      for (++i; i < size && text[i] != c;) i += text[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == '[' || c == '{') {
      // JUCE's parser calls itself for each level, so the depth must be bounded before it runs.
      if (++depth > maxJsonNesting) return juce::Result::fail("nested deeper than 16 levels");
      ++i;
    } else if (c == ']' || c == '}') {
      // Both bracket kinds share one counter; a mismatch such as "[}" and a stray closing bracket
      // are left to the parser.
      if (depth > 0 && --depth == 0) ended = true;
      ++i;
    } else if (c == '-' || isDigit(c)) {
      if (auto checked = scanNumber(text, size, i); checked.failed()) return checked;
    } else {
      ++i;
    }
  }
  return juce::Result::ok();
}

}  // namespace

bool isStrictUtf8(const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    // A zero byte would end the text early in a null-terminated string.
    if (lead == 0) return false;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    juce::uint32 codePoint = 0;
    // The least code point that needs this many bytes; anything lower is an overlong form.
    juce::uint32 smallest = 0;
    if ((lead & 0xe0) == 0xc0) {
      length = 2, codePoint = lead & 0x1fu, smallest = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3, codePoint = lead & 0x0fu, smallest = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
    } else {
      return false;
    }
    // Refuses a sequence cut off by the end, before its bytes are read.
    if (size - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xc0) != 0x80) return false;
      // Each continuation byte adds six bits: 0xc3 0xa4 gives 3, then 3 * 64 + 0x24 = 0xe4.
      codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
    }
    // Also refuses surrogates, which UTF-8 may not encode, and values beyond the last code point.
    if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

juce::Result parseStrictJson(const void* data, std::int64_t size, juce::var& result) {
  // Cleared first, so a failed call never leaves the caller's old value behind.
  result = juce::var();
  if (size < 0) return juce::Result::fail("negative byte count");
  if (size > maxJsonBytes) return juce::Result::fail("larger than 64 MiB");
  if (size > 0 && data == nullptr) return juce::Result::fail("no data");
  const auto* text = static_cast<const char*>(data);
  const auto length = static_cast<std::size_t>(size);
  if (!isStrictUtf8(text, length)) return juce::Result::fail("not UTF-8 text");
  if (auto scanned = prescan(text, length); scanned.failed()) return scanned;

  juce::var parsed;
  // The cast to int cannot overflow, because the size limit was checked above.
  if (auto parsedOk = juce::JSON::parse(juce::String::fromUTF8(text, static_cast<int>(length)), parsed);
      parsedOk.failed())
    return parsedOk;
  if (parsed.isVoid()) return juce::Result::fail("no JSON value in the text");
  result = std::move(parsed);
  return juce::Result::ok();
}

std::optional<juce::String> joinSurrogatePairs(const juce::String& text) {
  auto isHigh = [](juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; };
  auto isLow = [](juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; };
  bool any = false;
  for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    if (isHigh(*p) || isLow(*p)) any = true;
  // Without surrogates the text is returned unchanged and no buffer is built.
  if (!any) return text;

  std::vector<juce::juce_wchar> joined;
  for (auto p = text.getCharPointer(); !p.isEmpty();) {
    const juce::juce_wchar c = p.getAndAdvance();
    // A low half is consumed together with its high half below, so one met here stands alone.
    if (isLow(c)) return std::nullopt;
    if (!isHigh(c)) {
      joined.push_back(c);
      continue;
    }
    // At the end of the text this reads the terminating zero, which is no low half, so a trailing
    // high half is refused.
    const juce::juce_wchar next = *p;
    if (!isLow(next)) return std::nullopt;
    ++p;
    // 0xd83d and 0xde00 give 0x10000 + 0xf400 + 0x200 = 0x1f600.
    joined.push_back(0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00));
  }
  // CharPointer_UTF32 finds the end of the text by this zero.
  joined.push_back(0);
  return juce::String(juce::CharPointer_UTF32(joined.data()));
}

}  // namespace morvanta
