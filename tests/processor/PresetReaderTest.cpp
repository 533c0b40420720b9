// The preset reader's edge cases, mended inputs and refused files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processor/MidiBinding.h"
#include "processor/PresetDocument.h"
#include "tests/processor/DocumentFixture.h"
#include "tests/processor/PresetFixture.h"

namespace morvanta {
namespace {

using test::readBytes;

// A document around a "voice" object's inner keys and further top-level keys.
std::string document(const std::string& voiceKeys, const std::string& topKeys = "") {
  return "{\"voice\": {" + voiceKeys + "}" + (topKeys.empty() ? "" : ", " + topKeys) + "}";
}

const std::string noSources = "\"sources\": []";

PresetReadResult readOk(const std::string& text) {
  auto read = readBytes(text);
  EXPECT_TRUE(read.ok()) << text << "\n" << read.result.getErrorMessage();
  return read;
}

TEST(PresetReader, EdgeCasesOfTheFormat) {
  {
    SCOPED_TRACE("an empty sources array loads");
    const auto read = readOk(document(noSources));
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.document->mapState.sources().empty());
    EXPECT_TRUE(read.document->mapState.waypoints().empty()) << "no waypoints key, no waypoints";
  }
  EXPECT_EQ(readBytes(document("")).result.getErrorMessage(), "voice.sources: missing");
  {
    SCOPED_TRACE("a waypoint with neither binding");
    const auto read = readOk(document(noSources + ", \"waypoints\": [{\"id\": 1, \"x\": 0.5, \"y\": -0.5}]"));
    ASSERT_TRUE(read.ok());
    const auto& waypoint = *read.document->mapState.waypoints().at(0);
    EXPECT_EQ(encodeMidiBinding(waypoint.midiBinding), encodeMidiBinding(juce::MidiMessage()));
    EXPECT_EQ(waypoint.midiBinding.getRawDataSize(), 2);
    EXPECT_EQ(waypoint.keyBinding.getKeyCode(), 0);
    EXPECT_EQ(waypoint.x, 0.5);
    EXPECT_EQ(waypoint.y, -0.5);
    EXPECT_TRUE(waypoint.flag);
    EXPECT_FALSE(waypoint.selected);
  }
  for (const int elements : {7, 9}) {
    SCOPED_TRACE(elements);
    std::string values;
    for (int i = 0; i < elements; ++i) values += (i == 0 ? "" : ", ") + std::string("0.5");
    const auto read = readOk(document("\"transformation\": [" + values + "], " + noSources));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read.document->mapState.transform, MapTransform());
    EXPECT_EQ(read.warnings.size(), 1);
  }
  {
    SCOPED_TRACE("clamped values");
    const auto read =
        readOk(document("\"probeRadius\": 1, " + noSources, "\"inputGain\": 20, \"inputPitchShift\": -30"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.document->inputGain, 12.0);
    EXPECT_EQ(read.document->inputPitchShift, -24.0);
    EXPECT_EQ(read.document->mapState.probeRadius, 0.15);
  }
  {
    SCOPED_TRACE("missing top-level keys");
    const auto read = readOk(document(noSources));
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.document->useRealtimeLatency);
    EXPECT_EQ(read.document->realtimeLatencyOption, "");
    EXPECT_EQ(read.document->presetName, "");
    EXPECT_EQ(read.document->inputGain, 0.0);
    EXPECT_EQ(read.document->mapState.probeRadius, 0.1);
    EXPECT_EQ(read.probe, juce::Point<double>());
  }
  {
    SCOPED_TRACE("an empty option text is the empty text");
    const auto read = readOk(document(noSources, "\"realtimeLatencyOption\": \"\""));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.document->realtimeLatencyOption, "");
  }
}

TEST(PresetReader, ProbeLocationsAreClampedIntoTheMap) {
  const auto read = readOk(document("\"probeLocationX\": -3, \"probeLocationY\": 1.6, " + noSources));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.probe, juce::Point<double>(-2.15, 1.4));
}

struct RenumberCase {
  std::vector<int> ids;
  std::vector<int> numbers;  // in list order
  bool warned;
};

TEST(PresetReader, WaypointIdsBecomeOneToNByIdThenListOrder) {
  const RenumberCase cases[] = {
      {{1, 2, 3}, {1, 2, 3}, false},
      {{3, 1, 2}, {3, 1, 2}, false},
      {{5, 2, 2, 0}, {4, 2, 3, 1}, true},
      {{0, 0, 0}, {1, 2, 3}, true},
      // Saved mid-reroute: the one clicked first holds 1, the others 256
      // times their old numbers, and complete in that order.
      {{512, 1, 768}, {2, 1, 3}, true},
      {{7}, {1}, true},
  };
  for (const auto& c : cases) {
    std::string records;
    for (const int id : c.ids) records += (records.empty() ? "" : ", ") + ("{\"id\": " + std::to_string(id) + "}");
    const auto read = readOk(document(noSources + ", \"waypoints\": [" + records + "]"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(test::numbersOf(read.document->mapState), c.numbers) << records;
    EXPECT_EQ(read.warnings.size() == 1, c.warned) << read.warnings.joinIntoString("; ");
    EXPECT_EQ(read.document->mapState.rerouteCounter, -1);
  }
}

struct MendCase {
  const char* waypoint;  // the inner keys of one waypoint record
  const char* warning;   // the expected warning, or "" for none
};

TEST(PresetReader, WaypointValuesThatAreMended) {
  const MendCase cases[] = {
      {"\"midiBinding\": \"3.!!!!\"",
       "voice.waypoints[0].midiBinding: not an accepted MIDI binding; "
       "the waypoint is left unbound"},
      {"\"midiBinding\": \"-1.AAAA\"",
       "voice.waypoints[0].midiBinding: not an accepted MIDI binding; "
       "the waypoint is left unbound"},
      {"\"midiBinding\": \"1.A\"",
       "voice.waypoints[0].midiBinding: not an accepted MIDI binding; "
       "the waypoint is left unbound"},
      {"\"midiBinding\": \"2.veO\"", ""},
      // A program change: two bytes, like the unbound message, yet bound.
      {"\"midiBinding\": \"2.Oe.\"", ""},
      {"\"midiBinding\": \"2.Oev\"", ""},
      {"\"keyBinding\": \"\"", "voice.waypoints[0].keyBinding: \"\" names no key; the waypoint has none"},
      {"\"x\": 9, \"y\": -9", ""},
      {"\"colour\": 1", "voice.waypoints[0].\"colour\": unknown key, ignored"},
  };
  for (const auto& c : cases) {
    const auto read = readOk(document(noSources + ", \"waypoints\": [{\"id\": 1, " + c.waypoint + "}]"));
    ASSERT_TRUE(read.ok());
    const auto& waypoint = *read.document->mapState.waypoints().at(0);
    EXPECT_EQ(waypoint.keyBinding.getKeyCode(), 0) << c.waypoint;
    EXPECT_EQ(waypoint.midiBinding.getRawDataSize(), 2) << c.waypoint;
    EXPECT_EQ(read.warnings.joinIntoString("\n"), c.warning) << c.waypoint;
    EXPECT_LE(std::abs(waypoint.x), 2.15);
    EXPECT_LE(std::abs(waypoint.y), 1.4);
  }
  const auto clamped = readOk(document(noSources + ", \"waypoints\": [{\"id\": 1, \"x\": 9, \"y\": -9}]"));
  ASSERT_TRUE(clamped.ok());
  EXPECT_EQ(clamped.document->mapState.waypoints()[0]->x, 2.15);
  EXPECT_EQ(clamped.document->mapState.waypoints()[0]->y, -1.4);
}

struct BadFile {
  const char* name;
  const char* reason;
};

const BadFile badFiles[] = {
    {"color-nine-digits.json", "voice.sources[0].color: expected 1 to 8 hexadecimal digits"},
    {"color-not-hex.json", "voice.sources[0].color: expected 1 to 8 hexadecimal digits"},
    {"data-508-bytes.json", "voice.sources[0].data: holds 508 bytes instead of 512"},
    {"data-bad-character.json", "voice.sources[0].data: not strict base-64 sample data of 512 bytes"},
    {"data-huge-count.json", "voice.sources[0].data: not strict base-64 sample data of 512 bytes"},
    {"data-nan.json", "voice.sources[0].data: value 5 is not a finite number"},
    {"data-negative-count.json", "voice.sources[0].data: not strict base-64 sample data of 512 bytes"},
    {"data-short-payload.json", "voice.sources[0].data: not strict base-64 sample data of 512 bytes"},
    {"enabled-number.json", "voice.sources[1].enabled: expected true or false"},
    {"gain-text.json", "inputGain: expected a number"},
    {"latency-option-unknown.json", "realtimeLatencyOption: unknown option \"Medium Latency\""},
    {"lone-minus.json", "1:49: error: expected a digit after '-'"},
    {"long-number.json", "70:16: error: number with more than 18 digits before its point"},
    {"midi-binding-number.json", "voice.waypoints[0].midiBinding: expected a string"},
    {"nested-17.json", "nested deeper than 16 levels"},
    {"not-json.json", "70:3: error: Expected a property name in double-quotes"},
    {"not-utf8.json", "not UTF-8 text"},
    {"nul-byte.json", "not UTF-8 text"},
    {"pitch-above-range.json", "voice.sources[1].pitchStats.q50: outside the note range 0..127"},
    {"pitch-below-range.json", "voice.sources[1].pitchStats.q10: outside the note range 0..127"},
    {"pitch-infinite.json", "voice.sources[1].pitchStats.q75: not a finite number"},
    {"pitch-text.json", "voice.sources[1].pitchStats.q25: expected a number"},
    {"preset-name-number.json", "presetName: expected a string"},
    {"preset-name-too-long.json", "presetName: longer than 256 characters"},
    {"realtime-text.json", "useRealtimeLatency: expected true or false"},
    {"reduced-12-bytes.json", "voice.sources[0].reducedData: holds 12 bytes instead of 16"},
    {"reduced-infinite.json", "voice.sources[1].points[0].reducedData: value 2 is not a finite number"},
    {"set-data-516-bytes.json", "voice.sources[1].data: not strict base-64 sample data of 512 bytes"},
    {"set-point-not-point.json", "voice.sources[1].points[0].type: expected \"point\" for a point of a set"},
    {"source-name-too-long.json", "voice.sources[0].name: longer than 256 characters"},
    {"source-type-missing.json", "voice.sources[0].type: missing"},
    {"source-type-unknown.json", "voice.sources[2].type: unknown \"blob\""},
    {"sources-missing.json", "voice.sources: missing"},
    {"sources-not-array.json", "voice.sources: expected an array"},
    {"too-many-points.json", "voice.sources[1].points: more than 10000 points"},
    {"too-many-sources.json", "voice.sources: more than 1000 sources"},
    {"too-many-waypoints.json", "voice.waypoints: more than 99 waypoints"},
    {"trailing-text.json", "73:1: error: text after the end of the document"},
    {"transformation-not-array.json", "voice.transformation: expected an array"},
    {"transformation-text.json", "voice.transformation[3]: expected a number"},
    {"voice-missing.json", "voice: missing"},
    {"voice-not-object.json", "voice: expected an object"},
    {"waypoint-id-fraction.json", "voice.waypoints[0].id: expected a whole number"},
    {"waypoint-id-negative.json", "voice.waypoints[0].id: expected a whole number of at least 0"},
    {"waypoint-x-text.json", "voice.waypoints[0].x: expected a number"},
    {"waypoints-not-array.json", "voice.waypoints: expected an array"},
};

TEST(PresetReader, RefusesEveryBadFileWithItsReason) {
  const auto folder = test::presetDataFolder().getChildFile("bad");
  int listed = 0;
  for (const auto& bad : badFiles) {
    const auto bytes = test::fileBytes(folder.getChildFile(bad.name));
    ASSERT_GT(bytes.getSize(), 0u) << bad.name;
    const auto read = readBytes(bytes);
    EXPECT_FALSE(read.ok()) << bad.name;
    EXPECT_EQ(read.document, nullptr);
    EXPECT_EQ(read.result.getErrorMessage(), bad.reason) << bad.name;
    EXPECT_EQ(read.probe, juce::Point<double>()) << "a refused file gives no probe";
    ++listed;
  }
  // Every committed bad file is in the table.
  EXPECT_EQ(listed, folder.getNumberOfChildFiles(juce::File::findFiles, "*.json"));
  // The control from which the bad files were made loads.
  EXPECT_TRUE(readBytes(test::fileBytes(test::presetDataFolder().getChildFile("small.json"))).ok());
}

TEST(PresetReader, RefusesHugeAndDeepInputBeforeParsing) {
  {
    juce::MemoryBlock huge(100u << 20, true);
    std::memset(huge.getData(), ' ', huge.getSize());
    EXPECT_EQ(readBytes(huge).result.getErrorMessage(), "larger than 64 MiB");
  }
  {
    // A million levels would overflow the parser's stack: it must not run.
    const std::string deep(1u << 20, '[');
    EXPECT_EQ(readBytes(deep).result.getErrorMessage(), "nested deeper than 16 levels");
    const std::string deepObjects = "{\"voice\": " + std::string(1u << 20, '{');
    EXPECT_EQ(readBytes(deepObjects).result.getErrorMessage(), "nested deeper than 16 levels");
  }
  const char text[] = "{\"voice\": {\"sources\": []}}";
  EXPECT_EQ(readPresetDocument(text, -1).result.getErrorMessage(), "negative byte count");
  EXPECT_TRUE(readPresetDocument(text, sizeof text - 1).ok());
  EXPECT_EQ(readPresetDocument(text, 0).result.getErrorMessage(), "no JSON value in the text");
  EXPECT_EQ(readBytes(std::string("[1, 2]")).result.getErrorMessage(), "expected an object");
}

}  // namespace
}  // namespace morvanta
