// The preset document's writer and reader on the full fixture document: the
// committed bytes, every value back, and a fixed point after one round.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "processor/MidiBinding.h"
#include "processor/PresetDocument.h"
#include "tests/processor/PresetFixture.h"

namespace morvanta {
namespace {

using test::asText;
using test::readBytes;

juce::File fullFile() { return test::presetDataFolder().getChildFile("full.json"); }

TEST(PresetRoundTrip, WritesTheCommittedBytes) {
  const auto document = test::makeFullDocument();
  const auto bytes = writePresetDocument(*document, test::fullProbe);
  if (std::getenv("MORVANTA_WRITE_FIXTURES") != nullptr) {  // regenerates the committed file
    ASSERT_TRUE(fullFile().replaceWithData(bytes.getData(), bytes.getSize()));
  }
  const std::string text = asText(bytes);
  EXPECT_EQ(text, asText(test::fileBytes(fullFile())));

  // The properties the committed file stands for, checked on the text itself.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "CRLF line breaks";
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    EXPECT_EQ(text[at - 1], '\r');
  const char* topKeys[] = {"\"presetName\"",         "\"voice\"",     "\"realtimeLatencyOption\"",
                           "\"useRealtimeLatency\"", "\"inputGain\"", "\"inputPitchShift\""};
  for (std::size_t i = 1; i < std::size(topKeys); ++i) EXPECT_LT(text.find(topKeys[i - 1]), text.find(topKeys[i]));
  const char* voiceKeys[] = {"\"probeLocationX\"", "\"probeLocationY\"", "\"probeRadius\"",
                             "\"transformation\"", "\"sources\"",        "\"waypoints\""};
  for (std::size_t i = 1; i < std::size(voiceKeys); ++i)
    EXPECT_LT(text.find(voiceKeys[i - 1]), text.find(voiceKeys[i]));
  // Every number (a value after "key": or an array element on its own line)
  // has at most 15 decimals.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    std::string line = text.substr(start, end - start);
    start = end == std::string::npos ? text.size() : end + 2;
    if (const auto colon = line.rfind("\": "); colon != std::string::npos) line = line.substr(colon + 3);
    line = line.substr(line.find_first_not_of(' '));
    if (line.empty() || line[0] == '"' || !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-'))
      continue;
    const auto point = line.find('.');
    const auto digits = std::min(line.find_first_not_of("0123456789", point + 1), line.size());
    if (point != std::string::npos) {
      EXPECT_LE(digits - point - 1, 15u) << line;
    }
  }
  EXPECT_NE(text.find("\"color\": \"ff7db235\""), std::string::npos);
  EXPECT_NE(text.find("\"color\": \"123abc\""), std::string::npos);
  EXPECT_NE(text.find("\"probeLocationY\": 1.4,"), std::string::npos);
  EXPECT_EQ(text.find("keyBinding"), text.rfind("keyBinding")) << "only the bound waypoint has a key";
  EXPECT_NE(text.find("\"keyBinding\": \"ctrl + A\""), std::string::npos);
}

TEST(PresetRoundTrip, TheFuzzSeedsHoldTheCommittedPresets) {
  const auto corpus = juce::File(MORVANTA_TEST_DATA_DIR).getSiblingFile("fuzz").getChildFile("corpus/preset_document");
  for (const char* name : {"full.json", "small.json"})
    EXPECT_EQ(asText(test::fileBytes(corpus.getChildFile(name))),
              asText(test::fileBytes(test::presetDataFolder().getChildFile(name))))
        << name;
}

TEST(PresetRoundTrip, ReadsEveryValueBack) {
  const auto written = test::makeFullDocument();
  const auto read = readBytes(test::fileBytes(fullFile()));
  ASSERT_TRUE(read.ok()) << read.result.getErrorMessage();
  EXPECT_TRUE(read.warnings.isEmpty()) << read.warnings.joinIntoString("\n");
  const VoiceDocument& document = *read.document;

  EXPECT_EQ(document.presetName, written->presetName);
  EXPECT_EQ(document.realtimeLatencyOption, "Lower Latency");
  EXPECT_FALSE(document.useRealtimeLatency);
  EXPECT_EQ(document.inputGain, -3.5);
  EXPECT_EQ(document.inputPitchShift, 7.0);
  EXPECT_EQ(read.probe, juce::Point<double>(-0.75, 1.4));

  const VoiceMapStateNode& state = document.mapState;
  EXPECT_EQ(state.probeRadius, 0.125);
  EXPECT_EQ(*state.transform, *written->mapState.transform);
  ASSERT_EQ(state.sources().size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto* point = dynamic_cast<const PointSourceNode*>(state.sources()[i].get());
    const auto* expected = dynamic_cast<const PointSourceNode*>(written->mapState.sources()[i].get());
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->name, expected->name);
    EXPECT_EQ(point->colour, expected->colour);
    EXPECT_EQ(point->enabled, expected->enabled);
    EXPECT_EQ(point->data, expected->data);
    EXPECT_EQ(point->reducedData, expected->reducedData);
    EXPECT_EQ(point->getParent(), &state);
  }
  const auto* set = dynamic_cast<const SampleSetNode*>(state.sources()[2].get());
  const auto* expectedSet = dynamic_cast<const SampleSetNode*>(written->mapState.sources()[2].get());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->name, expectedSet->name);
  EXPECT_EQ(set->pitchStats, expectedSet->pitchStats) << "narrowed to exactly the floats written";
  EXPECT_EQ(set->pitchStats.q10, 57.3f);
  EXPECT_EQ(set->data, expectedSet->data);
  ASSERT_EQ(set->points().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(set->points()[i]->name, expectedSet->points()[i]->name) << "points keep their order";
    EXPECT_EQ(set->points()[i]->data, expectedSet->points()[i]->data);
    EXPECT_EQ(set->points()[i]->getParent(), set);
  }

  ASSERT_EQ(state.waypoints().size(), 3u);
  const auto& waypoints = state.waypoints();
  EXPECT_EQ(describeMidiEvent(waypoints[0]->midiBinding), "Volume (coarse) 100");
  EXPECT_EQ(waypoints[0]->keyBinding.getKeyCode(), 0);
  EXPECT_EQ(waypoints[1]->keyBinding, juce::KeyPress('A', juce::ModifierKeys::ctrlModifier, 0));
  EXPECT_EQ(waypoints[1]->midiBinding.getRawDataSize(), 2);
  EXPECT_EQ(waypoints[2]->keyBinding.getKeyCode(), 0);
  EXPECT_EQ(encodeMidiBinding(waypoints[2]->midiBinding), encodeMidiBinding(juce::MidiMessage()));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(waypoints[i]->number, static_cast<int>(i) + 1);
    EXPECT_EQ(waypoints[i]->x, written->mapState.waypoints()[i]->x);
    EXPECT_EQ(waypoints[i]->y, written->mapState.waypoints()[i]->y);
    EXPECT_EQ(waypoints[i]->getParent(), &state);
  }
}

TEST(PresetRoundTrip, WritingAReadDocumentAgainGivesTheSameBytes) {
  const auto original = test::fileBytes(fullFile());
  const auto read = readBytes(original);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(asText(writePresetDocument(*read.document, read.probe)), asText(original));
}

TEST(PresetRoundTrip, AnEmptyDocumentRoundTrips) {
  const VoiceDocument empty;
  const auto bytes = writePresetDocument(empty, std::nullopt);
  const auto read = readBytes(bytes);
  ASSERT_TRUE(read.ok()) << read.result.getErrorMessage();
  EXPECT_TRUE(read.document->mapState.sources().empty());
  EXPECT_EQ(read.document->realtimeLatencyOption, "Highest Quality");
  EXPECT_EQ(read.probe, juce::Point<double>());
  EXPECT_EQ(asText(writePresetDocument(*read.document, read.probe)), asText(bytes));
}

}  // namespace
}  // namespace morvanta
