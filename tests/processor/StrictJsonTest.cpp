// The checks in front of JUCE's JSON parser.

#include <gtest/gtest.h>

#include <string>

#include "processor/StrictJson.h"

namespace morvanta {
namespace {

// Returns an empty string for accepted text, because a successful juce::Result carries no message,
// so one comparison covers accepted and refused cases alike. The size travels with the pointer,
// which lets a NUL byte inside the text reach the check. Accepted text must also have put a value
// into the result.
juce::String parseError(const std::string& text) {
  juce::var result;
  const auto parsed = parseStrictJson(text.data(), static_cast<std::int64_t>(text.size()), result);
  if (parsed.wasOk()) {
    EXPECT_FALSE(result.isVoid()) << text;
  }
  return parsed.getErrorMessage();
}

struct Case {
  std::string text;
  const char* error;  // "" when the text is accepted
};

TEST(StrictJson, ChecksOutsideStringsBeforeParsing) {
  // Both sides of the limit are tested: 16 open brackets pass and 17 do not. Braces count together
  // with square brackets, and so does the outermost level: the opening brace of the object plus 16
  // more make 17.
  const std::string sixteen = std::string(16, '[') + std::string(16, ']');
  const std::string seventeen = std::string(17, '[') + std::string(17, ']');
  const Case cases[] = {
      {sixteen, ""},
      {seventeen, "nested deeper than 16 levels"},
      {"{\"a\": " + std::string(16, '{') + "}", "nested deeper than 16 levels"},
      // Brackets inside strings of either quote, also after escaped quotes, do not count.
      {"[\"" + std::string(40, '[') + "\"]", ""},
      {"['" + std::string(40, '[') + "']", ""},
      {"[\"\\\"" + std::string(40, '[') + "\"]", ""},
      {"['\"', " + std::string(20, '[') + std::string(20, ']') + "]", "nested deeper than 16 levels"},
      {"[-1, -0.5, -2e-3]", ""},
      {"[1, -", "1:5: error: expected a digit after '-'"},
      {"[- 1]", "1:2: error: expected a digit after '-'"},
      {"[--1]", "1:2: error: expected a digit after '-'"},
      {"[123456789012345678]", ""},
      {"[1234567890123456789]", "1:2: error: number with more than 18 digits before its point"},
      {"[0.12345678901234567890123456789]", ""},
      {"[1e308, 1e-0009999, 2E+0001]", ""},
      {"[1e99999]", "1:2: error: number with an exponent of more than 4 digits"},
      {"[1]\r\n\t ", ""},
      {"[1]x", "1:4: error: text after the end of the document"},
      {"{}\n{}", "2:1: error: text after the end of the document"},
      {"", "no JSON value in the text"},
      {"  ", "no JSON value in the text"},
      // JUCE's own message for anything else.
      {"{\"a\": 1", "1:8: error: Expected ',' or '}'"},
      {"{\n  \"a\" 1}", "2:7: error: Expected ':'"},
      {"5", "1:1: error: Expected '{' or '['"},
  };
  // Positions in the messages are line and column, counted from 1: in "[1]x" the x is the fourth
  // character, hence 1:4.
  for (const auto& c : cases) EXPECT_EQ(parseError(c.text), c.error) << c.text;
}

TEST(StrictJson, RequiresUtf8WithoutNul) {
  // The case with the NUL states its length of 7, since a std::string built from the bare literal
  // would end at the NUL.
  const Case cases[] = {
      {"[\"caf\xc3\xa9\"]", ""},
      {"[\"\xf0\x9f\x8e\xa4\"]", ""},
      {std::string("[\"a\0b\"]", 7), "not UTF-8 text"},
      {"[\"\xff\"]", "not UTF-8 text"},
      {"[\"\xc0\xaf\"]", "not UTF-8 text"},          // overlong "/"
      {"[\"\xed\xa0\x80\"]", "not UTF-8 text"},      // an encoded surrogate
      {"[\"\xf4\x90\x80\x80\"]", "not UTF-8 text"},  // above U+10FFFF
      {"[\"\xe2\x82\"]", "not UTF-8 text"},          // cut short
      {"[\"\xe2\x82", "not UTF-8 text"},             // cut short at the end
  };
  for (const auto& c : cases) EXPECT_EQ(parseError(c.text), c.error) << c.text;
}

TEST(StrictJson, RefusesSizesOutsideTheLimit) {
  juce::var result;
  // Neither size describes the two-byte literal, so the refusal has to come before any byte is
  // read.
  EXPECT_EQ(parseStrictJson("[]", -1, result).getErrorMessage(), "negative byte count");
  EXPECT_EQ(parseStrictJson("[]", maxJsonBytes + 1, result).getErrorMessage(), "larger than 64 MiB");
  EXPECT_TRUE(result.isVoid());
}

TEST(StrictJson, JoinsSurrogatePairs) {
  const auto microphone = juce::String::fromUTF8("\xf0\x9f\x8e\xa4");
  juce::var parsed;
  // The two escapes encode U+1F3A4: 0x1F3A4 - 0x10000 is 0xF3A4, whose upper ten bits give 0xD83C
  // and lower ten bits 0xDFA4.
  const std::string text = "[\"a\\ud83c\\udfa4b\"]";
  ASSERT_TRUE(parseStrictJson(text.data(), static_cast<std::int64_t>(text.size()), parsed).wasOk());
  const juce::String raw = parsed[0].toString();
  // Pins the parser behaviour that makes joinSurrogatePairs necessary.
  EXPECT_NE(raw, "a" + microphone + "b") << "JUCE keeps the two halves apart";
  EXPECT_EQ(joinSurrogatePairs(raw), std::optional<juce::String>("a" + microphone + "b"));

  // A high half at the end, a pair in the wrong order and a high half before an ordinary letter
  // all pass the parser; the join is the step that refuses them.
  for (const char* lone : {"[\"\\ud83c\"]", "[\"\\udfa4\\ud83c\"]", "[\"\\ud83cx\"]"}) {
    ASSERT_TRUE(parseStrictJson(lone, static_cast<std::int64_t>(std::strlen(lone)), parsed).wasOk());
    EXPECT_EQ(joinSurrogatePairs(parsed[0].toString()), std::nullopt) << lone;
  }
  EXPECT_EQ(joinSurrogatePairs("plain"), std::optional<juce::String>("plain"));
}

}  // namespace
}  // namespace morvanta
