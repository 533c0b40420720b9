#include <gtest/gtest.h>

#include "app/update/UpdateReply.h"

namespace morvanta {
namespace {

using Kind = UpdateReplyVerdict::Kind;

const juce::String service = "https://updates.example.org/check";
const juce::String hash = juce::String::repeatedString("ab", 32);

// An offer with one field replaced by `field` (a JSON member text or "").
juce::String offerWith(const juce::String& replaced, const juce::String& field) {
  juce::StringArray members{R"("version":"1.0.2")", R"("downloadLinks":["https://updates.example.org/u.bin"])",
                            "\"sha256\":\"" + hash + "\"", R"("size":1234)"};
  for (auto& member : members)
    if (member.startsWith("\"" + replaced + "\"")) member = field;
  members.removeEmptyStrings();
  return "{" + members.joinIntoString(",") + "}";
}

UpdateReplyVerdict read(const juce::String& text, bool loopback = false) {
  return readUpdateReply(text.toRawUTF8(), text.getNumBytesAsUTF8(), service, loopback);
}

TEST(UpdateReplyTest, AFullOfferIsAnUpdate) {
  const auto verdict = read(offerWith("", ""));
  ASSERT_EQ(verdict.kind, Kind::offer) << verdict.reason;
  EXPECT_EQ(verdict.offer.version, "1.0.2");
  EXPECT_EQ(verdict.offer.downloadLink, "https://updates.example.org/u.bin");
  EXPECT_EQ(verdict.offer.sha256, hash);
  EXPECT_EQ(verdict.offer.size, 1234);

  const auto upper = read(offerWith("sha256", "\"sha256\":\"" + hash.toUpperCase() + "\""));
  ASSERT_EQ(upper.kind, Kind::offer);
  EXPECT_EQ(upper.offer.sha256, hash) << "kept in lower case";
  const auto twoLinks = read(offerWith(
      "downloadLinks", R"("downloadLinks":["https://updates.example.org/a","https://updates.example.org/b"])"));
  ASSERT_EQ(twoLinks.kind, Kind::offer);
  EXPECT_EQ(twoLinks.offer.downloadLink, "https://updates.example.org/a") << "the first link";
  EXPECT_EQ(read(offerWith("size", R"("size":268435456)")).kind, Kind::offer) << "256 MiB is allowed";
}

TEST(UpdateReplyTest, AStatusTextIsNoUpdateWithoutComplaint) {
  for (const char* text : {"status-none", "status-", "status-up-to-date\n"}) {
    const auto verdict = read(text);
    EXPECT_EQ(verdict.kind, Kind::noUpdate) << text;
    EXPECT_TRUE(verdict.reason.isEmpty());
  }
}

TEST(UpdateReplyTest, EveryIncompleteOrHostileReplyIsRefused) {
  const struct {
    const char* what;
    juce::String text;
  } cases[] = {
      {"links empty", offerWith("downloadLinks", R"("downloadLinks":[])")},
      {"link not a string", offerWith("downloadLinks", R"("downloadLinks":[42])")},
      {"second link not a string",
       offerWith("downloadLinks", R"("downloadLinks":["https://updates.example.org/a",1])")},
      {"links not an array", offerWith("downloadLinks", R"("downloadLinks":"https://updates.example.org/a")")},
      {"links missing", offerWith("downloadLinks", "")},
      {"version missing", offerWith("version", "")},
      {"version a number", offerWith("version", R"("version":102)")},
      {"version empty", offerWith("version", R"("version":"")")},
      {"version with a space", offerWith("version", R"("version":"1.0 beta")")},
      {"version with a line break", offerWith("version", R"("version":"1.0\nClick here")")},
      {"version too long", offerWith("version", "\"version\":\"" + juce::String::repeatedString("1", 33) + "\"")},
      {"sha256 short", offerWith("sha256", "\"sha256\":\"" + hash.dropLastCharacters(1) + "\"")},
      {"sha256 not hex", offerWith("sha256", "\"sha256\":\"" + hash.dropLastCharacters(1) + "g\"")},
      {"sha256 missing", offerWith("sha256", "")},
      {"size zero", offerWith("size", R"("size":0)")},
      {"size negative", offerWith("size", R"("size":-5)")},
      {"size above the cap", offerWith("size", R"("size":268435457)")},
      {"size a fraction", offerWith("size", R"("size":12.5)")},
      {"size a text", offerWith("size", R"("size":"1234")")},
      {"size a boolean", offerWith("size", R"("size":true)")},
      {"size missing", offerWith("size", "")},
      {"link file:", offerWith("downloadLinks", R"("downloadLinks":["file:///etc/passwd"])")},
      {"link ftp:", offerWith("downloadLinks", R"("downloadLinks":["ftp://updates.example.org/u.bin"])")},
      {"link http:", offerWith("downloadLinks", R"("downloadLinks":["http://updates.example.org/u.bin"])")},
      {"link on another host", offerWith("downloadLinks", R"("downloadLinks":["https://elsewhere.example/u.bin"])")},
      {"link with user info", offerWith("downloadLinks", R"("downloadLinks":["https://x@updates.example.org/u"])")},
      {"cut off", "{"},
      {"an array", "[1,2]"},
      {"a bare number", "42"},
      {"text after the object", offerWith("", "") + " {}"},
      {"nested nine deep", R"({"a":[[[[[[[[1]]]]]]]]})"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto verdict = read(c.text);
    EXPECT_EQ(verdict.kind, Kind::refused);
    EXPECT_TRUE(verdict.reason.isNotEmpty());
  }
  EXPECT_EQ(read(R"({"a":[[[[[[[1]]]]]]],"downloadLinks":[]})").reason, "no download links")
      << "eight levels pass the pre-scan";
  EXPECT_EQ(read(R"({"s":"[[[[[[[[[[[[","downloadLinks":[]})").reason, "no download links")
      << "brackets inside strings do not count";
}

TEST(UpdateReplyTest, BytesThatAreNoTextOrTooManyNeverReachTheParser) {
  const unsigned char binary[] = {0x7b, 0x22, 0xff, 0xfe, 0x00, 0x01, 0x7d};
  EXPECT_EQ(readUpdateReply(binary, sizeof(binary), service, false).reason, "the reply is not text");
  const char withNul[] = "{\"version\":\"1\0\"}";
  EXPECT_EQ(readUpdateReply(withNul, sizeof(withNul) - 1, service, false).reason, "the reply is not text");

  // A megabyte of "[" would nest far beyond any stack; it is refused by its size.
  const juce::String brackets = juce::String::repeatedString("[", 1 << 20);
  EXPECT_EQ(read(brackets).reason, "the reply is larger than 64 KiB");
  const juce::String justBelow = juce::String::repeatedString("[", 64 * 1024);
  EXPECT_EQ(read(justBelow).reason, "JSON nested too deep") << "64 KiB itself is read, and pre-scanned";
}

TEST(UpdateReplyTest, TheLoopbackAllowanceAppliesToTheLinkToo) {
  const juce::String local = "http://127.0.0.1:8000/check";
  const auto text = offerWith("downloadLinks", R"("downloadLinks":["http://127.0.0.1:8000/u.bin"])");
  EXPECT_EQ(readUpdateReply(text.toRawUTF8(), text.getNumBytesAsUTF8(), local, true).kind, Kind::offer);
  EXPECT_EQ(readUpdateReply(text.toRawUTF8(), text.getNumBytesAsUTF8(), local, false).kind, Kind::refused);
}

}  // namespace
}  // namespace morvanta
