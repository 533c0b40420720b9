/*
 * Turns voice sources into JSON records and back. Writing nests one record per point inside its
 * set; reading picks a reader by the record's "type", parses into locals and builds the node only
 * once its fields were accepted. A failure is noted in ReadIssues and yields null, so callers get
 * a complete source or none. Unknown keys only cause a warning.
 */
#include "processor/VoiceSourceRecords.h"

#include <vector>

#include "processor/JsonNumber.h"
#include "processor/SampleData.h"

namespace morvanta {
namespace {

// The object pointer refers into the returned record, whose reference count keeps it alive;
// callers add further properties through it while they hold the record.
juce::var makeRecord(const char* type, const VoiceSourceNode& source, juce::DynamicObject*& object) {
  object = new juce::DynamicObject();
  juce::var record(object);
  object->setProperty("type", type);
  object->setProperty("name", source.name);
  // Written without leading zeros: 0xff7db235 gives "ff7db235" and 0 gives "0", which is why the
  // reader takes 1 to 8 digits.
  object->setProperty("color", juce::String::toHexString(source.colour));
  object->setProperty("enabled", source.enabled);
  return record;
}

bool readColour(JsonFieldReader& fields, juce::uint32& out) {
  juce::String text;
  // A missing colour is not an error; out keeps the value it came with.
  if (!fields.has("color")) return true;
  if (!fields.readString("color", text)) return false;
  if (text.isEmpty() || text.length() > 8 || !text.containsOnly("0123456789abcdefABCDEF"))
    return fields.fail("color", "expected 1 to 8 hexadecimal digits");
  // Eight digits fill all 32 bits, so "ff7db235" parses to a negative int, and the cast restores
  // the same bits as an unsigned colour.
  out = static_cast<juce::uint32>(text.getHexValue32());
  return true;
}

// The fields both kinds share, read before the vectors so that errors come
// in the order of the keys.
struct CommonFields {
  juce::String name;
  juce::uint32 colour = 0;
  bool enabled = true;

  bool read(JsonFieldReader& fields) {
    // The chain stops at the first bad field, so later fields are not read after an error.
    return fields.readString("name", name, maxSourceNameLength) && readColour(fields, colour) &&
           fields.readBool("enabled", enabled);
  }
  void applyTo(VoiceSourceNode& source) const {
    source.name = name;
    source.colour = colour;
    source.enabled = enabled;
  }
};

// The floats of a required vector field.
std::optional<std::vector<float>> readVector(JsonFieldReader& fields, const char* key, int count) {
  juce::String text;
  if (!fields.has(key)) {
    // The missing key is reported only when nothing failed earlier, so the first error stands.
    if (fields.ok()) fields.failMissing(key);
    return std::nullopt;
  }
  if (!fields.readString(key, text)) return std::nullopt;
  juce::String reason;
  auto values = decodeSampleData(text, count, reason);
  if (!values) fields.fail(key, reason);
  return values;
}

// The record's "type", which must be present.
std::optional<juce::String> readType(JsonFieldReader& fields) {
  juce::String type;
  if (!fields.has("type")) {
    if (fields.ok()) fields.failMissing("type");
    return std::nullopt;
  }
  if (!fields.readString("type", type)) return std::nullopt;
  return type;
}

std::unique_ptr<PointSourceNode> readPointFields(JsonFieldReader& fields) {
  CommonFields common;
  if (!common.read(fields)) return nullptr;
  auto data = readVector(fields, "data", voiceDataFloats);
  if (!data) return nullptr;
  auto reduced = readVector(fields, "reducedData", reducedDataFloats);
  if (!reduced) return nullptr;
  auto point = std::make_unique<PointSourceNode>(std::move(*data), std::move(*reduced));
  common.applyTo(*point);
  fields.warnUnknownKeys({"type", "name", "color", "enabled", "data", "reducedData"});
  return point;
}

std::unique_ptr<PointSourceNode> readPointRecord(const juce::var& record, const juce::String& path,
                                                 ReadIssues& issues) {
  JsonFieldReader fields(record, path, issues);
  const auto type = readType(fields);
  if (!type) return nullptr;
  // Only points may sit inside a set, so a nested "trajectory" is refused and records go no more
  // than one level deep.
  if (*type != "point") {
    fields.fail("type", "expected \"point\" for a point of a set");
    return nullptr;
  }
  return readPointFields(fields);
}

std::unique_ptr<SampleSetNode> readSetFields(JsonFieldReader& fields) {
  CommonFields common;
  if (!common.read(fields)) return nullptr;
  PitchStats stats;
  const juce::var* statsValue = nullptr;
  if (!fields.readObject("pitchStats", statsValue)) return nullptr;
  // Without a pitchStats object the pointer stays null and the default PitchStats are used.
  if (statsValue != nullptr && !readPitchStats(*statsValue, fields.pathOf("pitchStats"), fields.issues(), stats))
    return nullptr;
  auto data = readVector(fields, "data", voiceDataFloats);
  if (!data) return nullptr;

  const juce::Array<juce::var>* records = nullptr;
  if (!fields.readArray("points", records)) return nullptr;
  if (records == nullptr) {
    fields.failMissing("points");
    return nullptr;
  }
  // Checked before anything is reserved or decoded, so an oversized array costs no further work.
  // An empty array passes.
  if (records->size() > maxPointsPerSet) {
    fields.fail("points", "more than " + juce::String(maxPointsPerSet) + " points");
    return nullptr;
  }
  std::vector<std::unique_ptr<PointSourceNode>> points;
  std::vector<const PointSourceNode*> view;
  points.reserve(static_cast<std::size_t>(records->size()));
  for (int i = 0; i < records->size(); ++i) {
    points.push_back(
        readPointRecord(records->getReference(i), elementPath(fields.pathOf("points"), i), fields.issues()));
    // One bad point gives up the whole set; the points read so far are freed with the vector.
    if (points.back() == nullptr) return nullptr;
    view.push_back(points.back().get());
  }
  // The view holds plain pointers to nodes that the points vector owns, so that vector must stay
  // alive and unchanged during this call.
  auto set = std::make_unique<SampleSetNode>(view, std::move(*data), stats);
  common.applyTo(*set);
  fields.warnUnknownKeys({"type", "name", "color", "enabled", "pitchStats", "data", "points"});
  return set;
}

}  // namespace

juce::var writePitchStats(const PitchStats& stats) {
  auto* object = new juce::DynamicObject();
  juce::var value(object);
  object->setProperty("q10", jsonNumber(stats.q10));
  object->setProperty("q25", jsonNumber(stats.q25));
  object->setProperty("q50", jsonNumber(stats.q50));
  object->setProperty("q75", jsonNumber(stats.q75));
  object->setProperty("q90", jsonNumber(stats.q90));
  return value;
}

juce::var writeVoiceSample(const PointSourceNode& point) {
  juce::DynamicObject* object = nullptr;
  juce::var record = makeRecord("point", point, object);
  object->setProperty("data", encodeSampleData(point.data));
  object->setProperty("reducedData", encodeSampleData(point.reducedData));
  return record;
}

juce::var writeVoiceSamples(const SampleSetNode& set) {
  juce::DynamicObject* object = nullptr;
  juce::var record = makeRecord("trajectory", set, object);
  object->setProperty("pitchStats", writePitchStats(set.pitchStats));
  object->setProperty("data", encodeSampleData(set.data));
  juce::Array<juce::var> points;
  // Each point is written whole, with its own vectors, in the set's order, which readSetFields
  // keeps when it reads them back.
  for (const auto& point : set.points()) points.add(writeVoiceSample(*point));
  object->setProperty("points", points);
  return record;
}

// Each quantile is written to out as soon as it passes, so out may be partly filled after a
// failure; readSetFields passes a local that it then drops. The bounds are included: 0, 60.5 and
// 127 pass, 128 is refused.
bool readPitchStats(const juce::var& value, const juce::String& path, ReadIssues& issues, PitchStats& out) {
  JsonFieldReader fields(value, path, issues);
  const std::pair<const char*, float*> quantiles[] = {
      {"q10", &out.q10}, {"q25", &out.q25}, {"q50", &out.q50}, {"q75", &out.q75}, {"q90", &out.q90}};
  for (const auto& [key, target] : quantiles) {
    double number = 0.0;
    if (!fields.readNumber(key, number)) return false;
    if (number < 0.0 || number > 127.0) return fields.fail(key, "outside the note range 0..127");
    *target = static_cast<float>(number);
  }
  fields.warnUnknownKeys({"q10", "q25", "q50", "q75", "q90"});
  return fields.ok();
}

// For callers that need only the result: the issues are dropped on return, so null is the sole
// sign of a refusal.
std::unique_ptr<VoiceSourceNode> readVoiceSource(const juce::var& record) {
  ReadIssues issues;
  return readVoiceSource(record, {}, issues);
}

std::unique_ptr<VoiceSourceNode> readVoiceSource(const juce::var& record, const juce::String& path,
                                                 ReadIssues& issues) {
  JsonFieldReader fields(record, path, issues);
  const auto type = readType(fields);
  if (!type) return nullptr;
  if (*type == "point") return readPointFields(fields);
  if (*type == "trajectory") return readSetFields(fields);
  // A type other than the two that the writers above produce is an error, not a record to skip.
  fields.fail("type", "unknown " + quotedForMessage(*type));
  return nullptr;
}

}  // namespace morvanta
