/*
 * Checks a strict reader for settings XML: what it accepts, the reason it gives for each refusal,
 * and its limits on nesting and size. A refusal must come without a valid tree, so a caller cannot
 * go on with a half-read one. Reasons are compared by a part of their text.
 */
#include <gtest/gtest.h>

#include "app/SettingsFileReader.h"

namespace morvanta {
namespace {

// Passes the length along, so a NUL inside the text reaches the reader instead of ending it.
SettingsReadResult readText(const std::string& text) { return readSettingsXml(text.data(), text.size()); }

TEST(SettingsFileReaderTest, AcceptsWellFormedSettings) {
  const char* accepted[] = {
      "<ApplicationSettings/>",
      "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ApplicationSettings>\r\n  <General a=\"1\"\r\n"
      "           b='two'/>\r\n</ApplicationSettings>\r\n",
      "<!-- a note --><A><B x=\"&lt;&amp;&gt;&quot;&apos;&#10;&#x263A;\"/><!-- <C> --></A>",
      "<A>\n  <B>  </B>\n</A>  \n",
      "<A v=\"\xe8\xaa\xad\"/>",
  };
  for (const char* text : accepted) {
    SCOPED_TRACE(text);
    const auto result = readText(text);
    EXPECT_TRUE(result.wasOk()) << result.reason;
    EXPECT_TRUE(result.tree.isValid());
  }
  // Accepting an entity is not enough, it must also be decoded: the value becomes '<' followed by
  // U+263A, which is E2 98 BA in UTF-8.
  const auto result = readText("<A><B x=\"&lt;&#x263A;\"/></A>");
  EXPECT_EQ(result.tree.getChild(0)["x"].toString(), juce::String(juce::CharPointer_UTF8("<\xe2\x98\xba")));
}

TEST(SettingsFileReaderTest, RefusesWhatJuceWouldParseLeniently) {
  // The text is a std::string because one row has a NUL as its fifth byte, after the four of
  // "<A/>"; a plain C string would end before it and look well formed.
  const struct {
    std::string text;
    const char* reason;
  } refused[] = {
      {"", "no root element"},
      {"   \r\n", "no root element"},
      {"<A b=\"1\"", "cut off"},
      {"<A b=\"1", "not closed"},
      {"<A><B></A>", "does not match"},
      {"<A>", "is not closed"},
      {"<A/>junk", "text outside"},
      {"<A/><B/>", "more than one root"},
      {"<A>text</A>", "text inside"},
      {"<A><![CDATA[x]]></A>", "text inside"},
      {"<!DOCTYPE A><A/>", "DOCTYPE"},
      {"<!ENTITY e \"x\"><A/>", "DOCTYPE, ENTITY"},
      {"<A x=\"&e;\"/>", "unknown entity"},
      {"<A x=\"&#0;\"/>", "unknown entity"},
      {"<A x=\"&#x110000;\"/>", "unknown entity"},
      {"<A x=1/>", "without quotes"},
      {"<A x/>", "malformed attributes"},
      {"<A x=\"1\"y=\"2\"/>", "malformed attributes"},
      {"<A x=\"<\"/>", "'<' inside"},
      {"<A x=\"1\" x=\"1\"/>", "twice"},
      {"<A><B base64:x=\"-1.\"/></A>", "base-64 attribute"},
      {"<?php ?><A/>", "processing instruction"},
      {"<A><?pi?></A>", "processing instruction"},
      {"<!-- open <A/>", "comment is not closed"},
      {"< A/>", "without a name"},
      {std::string("<A/>\0", 5), "NUL"},
      {"<A v=\"\xff\"/>", "not UTF-8"},
      {"<A v=\"\xc0\xaf\"/>", "not UTF-8"},
      {"<A v=\"\xed\xa0\x80\"/>", "not UTF-8"},
      {"<A v=\"\xe8\xaa", "cut off at the end"},
      {"<A v=\"\x01\"/>", "control character"},
      {"<A v=\"\xef\xbf\xbf\"/>", "does not allow"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    const auto result = readText(c.text);
    EXPECT_FALSE(result.wasOk());
    EXPECT_FALSE(result.tree.isValid());
    EXPECT_TRUE(result.reason.contains(c.reason)) << result.reason;
  }
}

TEST(SettingsFileReaderTest, NestingIsLimitedTo16) {
  // Gives `depth` elements inside each other, all closed: a depth of 2 gives "<a><a></a></a>".
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  EXPECT_TRUE(readText(nested(16)).wasOk());
  EXPECT_TRUE(readText(nested(17)).reason.contains("nested more than 16"));
  // Far beyond the limit, to show that depth is refused as such; a reader that went down all
  // levels by recursion could run out of stack here.
  EXPECT_TRUE(readText(nested(100000)).reason.contains("nested more than 16"));
  std::string open;
  // 15 open elements and the empty one make 16 levels, which is still allowed. The complaint must
  // therefore be about the missing end tags and not about the depth.
  for (int i = 0; i < 15; ++i) open += "<a>";
  EXPECT_TRUE(readText(open + "<a/>").reason.contains("is not closed"));
}

TEST(SettingsFileReaderTest, TheSizeLimitIsCheckedFirst) {
  // The null pointer goes with a length one byte over the limit: reading any text before checking
  // the size would crash.
  EXPECT_EQ(checkSettingsXml(nullptr, maxSettingsFileBytes + 1), "larger than 128 MiB");
}

}  // namespace
}  // namespace morvanta
