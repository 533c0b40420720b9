// The records of voice sources and the text form of their vectors.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "processor/SampleData.h"
#include "processor/VoiceSourceRecords.h"
#include "tests/processor/PresetFixture.h"

namespace morvanta {
namespace {

// Sends a record through its text form, so the reader meets the types the parser produces. It also
// gives an independent copy: a juce::var shares its object when copied, and changing one copy
// would change the other.
juce::var reparse(const juce::var& value) { return juce::JSON::parse(juce::JSON::toString(value)); }

TEST(VoiceSourceRecords, APointComesBackWhole) {
  auto point = test::makeFullPoint("Solo", 4.0f, 0xff3bb26c);
  // A missing key reads as true, so false proves that the flag was really written.
  point->enabled = false;
  point->tag = 5;
  const auto read = readVoiceSource(reparse(writeVoiceSample(*point)));
  const auto* back = dynamic_cast<const PointSourceNode*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name, "Solo");
  EXPECT_EQ(back->colour, 0xff3bb26cu);
  EXPECT_FALSE(back->enabled);
  EXPECT_EQ(back->data, point->data);
  EXPECT_EQ(back->reducedData, point->reducedData);
  // A source just read belongs to no tree; it gets its parent when a map state or a set adopts it.
  EXPECT_EQ(back->getParent(), nullptr);
}

TEST(VoiceSourceRecords, ASetKeepsItsStatisticsDataAndPointOrder) {
  const auto set = test::makeFullSet("Tenor", 4, 2.0f, {60.1f, 61.0f, 62.5f, 63.0f, 64.75f});
  const auto read = readVoiceSource(reparse(writeVoiceSamples(*set)));
  const auto* back = dynamic_cast<const SampleSetNode*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->pitchStats, set->pitchStats);
  EXPECT_EQ(back->data, set->data);
  // Asserted rather than expected, because the loop indexes the points and must not run past a
  // shorter list.
  ASSERT_EQ(back->points().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back->points()[i]->name, set->points()[i]->name);
    EXPECT_EQ(back->points()[i]->data, set->points()[i]->data);
    // Unlike the set, its points have a parent already: reading a set also adopts them.
    EXPECT_EQ(back->points()[i]->getParent(), back);
  }

  const auto empty = test::makeFullSet("Empty", 0, 1.0f);
  const juce::String text = juce::JSON::toString(writeVoiceSamples(*empty));
  // A set without points writes an empty array instead of leaving the key out, and that array
  // reads back as a set with no points.
  EXPECT_TRUE(text.contains("\"points\": []")) << text;
  const auto emptyBack = readVoiceSource(juce::JSON::parse(text));
  ASSERT_NE(dynamic_cast<const SampleSetNode*>(emptyBack.get()), nullptr);
  EXPECT_TRUE(dynamic_cast<const SampleSetNode*>(emptyBack.get())->points().empty());
}

// Dropping the leading zeros loses nothing, since reading fills the value from the right: "7db235"
// gives 0x007db235. The value 0 keeps one digit, because an empty text is refused when read.
TEST(VoiceSourceRecords, ColoursAreHexadecimalWithoutLeadingZeros) {
  const std::pair<juce::uint32, const char*> cases[] = {
      {0xff7db235, "ff7db235"}, {0x007db235, "7db235"}, {0x0000000f, "f"}, {0, "0"}, {0xffffffff, "ffffffff"}};
  for (const auto& [colour, text] : cases) {
    auto point = test::makeFullPoint("c", 1.0f, colour);
    const juce::var record = writeVoiceSample(*point);
    EXPECT_EQ(record["color"].toString(), text);
    const auto back = readVoiceSource(reparse(record));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->colour, colour) << text;
  }
  // Upper-case digits read as well.
  auto record = reparse(writeVoiceSample(*test::makeFullPoint("c", 1.0f, 0)));
  record.getDynamicObject()->setProperty("color", "FF7DB235");
  EXPECT_EQ(readVoiceSource(record)->colour, 0xff7db235u);
}

TEST(VoiceSourceRecords, PitchStatisticsAreNarrowedToFloat) {
  auto record = reparse(writeVoiceSamples(*test::makeFullSet("s", 1, 1.0f)));
  auto stats = juce::var(new juce::DynamicObject());
  stats.getDynamicObject()->setProperty("q10", 60.1);  // a double that no float holds
  stats.getDynamicObject()->setProperty("q90", 70);
  record.getDynamicObject()->setProperty("pitchStats", stats);
  const auto back = readVoiceSource(record);
  const auto* set = dynamic_cast<const SampleSetNode*>(back.get());
  ASSERT_NE(set, nullptr);
  // Compared exactly and not approximately: the double 60.1 must become the very float 60.1f, and
  // the next line shows that this is a different number. The integer 70 is accepted in the same
  // way.
  EXPECT_EQ(set->pitchStats.q10, 60.1f);
  EXPECT_NE(static_cast<double>(set->pitchStats.q10), 60.1);
  EXPECT_EQ(set->pitchStats.q25, 0.0f) << "a missing quantile reads as 0";
  EXPECT_EQ(set->pitchStats.q90, 70.0f);

  // Without the whole entry all quantiles take their defaults, and the set is still read.
  record.getDynamicObject()->removeProperty("pitchStats");
  // The set returned by readVoiceSource lives until the end of the full expression, which is long
  // enough for the comparison.
  EXPECT_EQ(dynamic_cast<const SampleSetNode*>(readVoiceSource(record).get())->pitchStats, PitchStats());
}

TEST(VoiceSourceRecords, MissingDescriptiveKeysTakeTheDefaults) {
  auto record = reparse(writeVoiceSample(*test::makeFullPoint("named", 1.0f, 0xff7db235)));
  // These three keys may be missing together. The sample data may not: leaving out data or
  // reducedData refuses the record, as the next test shows.
  for (const char* key : {"name", "color", "enabled"}) record.getDynamicObject()->removeProperty(key);
  const auto back = readVoiceSource(record);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name, "");
  EXPECT_EQ(back->colour, 0u);
  EXPECT_TRUE(back->enabled);
}

TEST(VoiceSourceRecords, RefusedRecordsAnswerNoneAndGiveTheReason) {
  const auto good = reparse(writeVoiceSample(*test::makeFullPoint("p", 1.0f, 0)));
  // Makes a good record with one key changed. An undefined value removes the key, while a void
  // one, written as juce::var(), stays in the record. The difference matters for name: a missing
  // name is accepted, a void one is refused.
  auto with = [&](const char* key, const juce::var& value) {
    // Each case changes its own copy; changing the shared good record would carry the damage into
    // the cases that follow.
    auto record = reparse(good);
    if (value.isUndefined())
      record.getDynamicObject()->removeProperty(key);
    else
      record.getDynamicObject()->setProperty(key, value);
    return record;
  };
  const std::pair<juce::var, const char*> cases[] = {
      {juce::var("point"), "sources[0]: expected an object"},
      {with("type", 1), "sources[0].type: expected a string"},
      {with("type", "Point"), "sources[0].type: unknown \"Point\""},
      {with("data", juce::var::undefined()), "sources[0].data: missing"},
      {with("reducedData", juce::var::undefined()), "sources[0].reducedData: missing"},
      {with("data", 5), "sources[0].data: expected a string"},
      {with("name", juce::var()), "sources[0].name: expected a string"},
      {with("enabled", "yes"), "sources[0].enabled: expected true or false"},
      {with("color", ""), "sources[0].color: expected 1 to 8 hexadecimal digits"},
  };
  for (const auto& [record, reason] : cases) {
    // The short form answers null without a reason. The long form takes the path of the record
    // from the caller and puts it in front of the message, adding the key when the fault lies in
    // one.
    EXPECT_EQ(readVoiceSource(record), nullptr) << reason;
    ReadIssues issues;
    EXPECT_EQ(readVoiceSource(record, "sources[0]", issues), nullptr);
    EXPECT_EQ(issues.error, reason);
  }
}

TEST(SampleData, EncodesLittleEndianFloatsAndDecodesOnlyTheStrictForm) {
  const std::vector<float> values{1.0f, -2.5f, 3.0e-5f, 1.0e30f};
  const juce::String text = encodeSampleData(values);
  // The text starts with the byte count and a point: four floats of 4 bytes give 16.
  EXPECT_TRUE(text.startsWith("16."));
  juce::MemoryBlock raw;
  ASSERT_TRUE(raw.fromBase64Encoding(text));
  EXPECT_EQ(static_cast<const unsigned char*>(raw.getData())[3], 0x3f) << "1.0f = 00 00 80 3f";
  juce::String reason;
  // The 4 is the number of values expected, not of bytes.
  EXPECT_EQ(decodeSampleData(text, 4, reason), std::optional<std::vector<float>>(values));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The form is checked first, then the size, then the values. A count in front that does not fit,
  // a text cut short, another separator and an extra character at the end are faults of form.
  // Three values are well formed but hold 3 * 4 = 12 bytes and get their own message. Values are
  // counted from 0 in the reason, so the NaN in second place is value 1.
  const std::pair<juce::String, const char*> bad[] = {
      {"-1.AAAA", "not strict base-64 sample data of 16 bytes"},
      {"999999999.A", "not strict base-64 sample data of 16 bytes"},
      {text.dropLastCharacters(2), "not strict base-64 sample data of 16 bytes"},
      {text.replaceCharacter('.', '='), "not strict base-64 sample data of 16 bytes"},
      {text + "A", "not strict base-64 sample data of 16 bytes"},
      {encodeSampleData(std::vector<float>{1, 2, 3}), "holds 12 bytes instead of 16"},
      {encodeSampleData(std::vector<float>{1, nan, 3, 4}), "value 1 is not a finite number"},
      {encodeSampleData(std::vector<float>{1, 2, 3, -inf}), "value 3 is not a finite number"},
  };
  for (const auto& [input, expected] : bad) {
    EXPECT_EQ(decodeSampleData(input, 4, reason), std::nullopt) << input;
    // The same string serves all cases, so each failure has to replace the reason left by the one
    // before.
    EXPECT_EQ(reason, expected) << input;
  }
}

}  // namespace
}  // namespace morvanta
