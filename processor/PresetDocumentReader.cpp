/*
 * Turns the bytes of a preset into a private VoiceDocument, or into the reason why they were
 * refused. The text is parsed first, then the readers walk the tree from the top: the voice with
 * its transformation, sources and waypoints, and after it the settings. One ReadIssues object is
 * shared by all levels and gathers the warnings and the failure; a reader returns false at the
 * first refusal and its callers pass that straight up. Fields go into the staged document as they
 * are read, so it can be half filled when a read fails, and it is then dropped instead of
 * returned.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "processor/MapGeometry.h"
#include "processor/MidiBinding.h"
#include "processor/PresetDocument.h"
#include "processor/StrictJson.h"
#include "processor/VoiceSourceRecords.h"

namespace morvanta {
namespace {

constexpr std::array<const char*, 4> latencyLabels{"Lowest Latency", "Lower Latency", "Higher Quality",
                                                   "Highest Quality"};

// A waypoint as read, with the id it had in the file.
struct ReadWaypoint {
  // Serves only to sort the waypoints and to tell whether they need renumbering; the node gets its
  // number in adoptWaypoints.
  juce::int64 id = 0;
  std::unique_ptr<WaypointNode> node;
};

// The key of a "keyBinding" text, or key code 0. A text is taken only when
// its key reads back the same from the key's own description, so that a
// saved document reads the same every time.
juce::KeyPress keyFromDescription(const juce::String& text) {
  const auto key = juce::KeyPress::createFromDescription(text);
  // Key code 0 stands for "no key" throughout: readWaypoint tests for it to warn, and the writer
  // to leave the key out.
  if (key.getKeyCode() == 0) return {};
  const auto again = juce::KeyPress::createFromDescription(key.getTextDescription());
  if (again.getKeyCode() != key.getKeyCode() || again.getModifiers().getRawFlags() != key.getModifiers().getRawFlags())
    return {};
  return key;
}

bool readWaypoint(const juce::var& record, const juce::String& path, ReadIssues& issues, ReadWaypoint& out) {
  JsonFieldReader fields(record, path, issues);
  auto waypoint = std::make_unique<WaypointNode>();
  if (!fields.readInteger("id", out.id)) return false;
  if (out.id < 0) return fields.fail("id", "expected a whole number of at least 0");

  juce::String midi;
  if (!fields.readString("midiBinding", midi)) return false;
  if (fields.has("midiBinding")) {
    waypoint->midiBinding = decodeMidiBinding(midi);
    // Unbound by the decoder, not by the text: compare the bytes, since a
    // program change or channel pressure binding is two bytes long as well.
    const juce::String unbound = encodeMidiBinding(juce::MidiMessage());
    // A text that is itself the encoding of an empty message is a waypoint saved without a
    // binding, so it passes without a warning.
    if (encodeMidiBinding(waypoint->midiBinding) == unbound && midi != unbound)
      issues.warn(fields.pathOf("midiBinding"), "not an accepted MIDI binding; the waypoint is left unbound");
  }

  juce::String keyText;
  if (!fields.readString("keyBinding", keyText)) return false;
  // An absent key is the normal form of a waypoint without a key binding and is not worth a
  // warning.
  if (fields.has("keyBinding")) {
    waypoint->keyBinding = keyFromDescription(keyText);
    if (waypoint->keyBinding.getKeyCode() == 0)
      issues.warn(fields.pathOf("keyBinding"), quotedForMessage(keyText) + " names no key; the waypoint has none");
  }

  double x = 0.0;
  double y = 0.0;
  if (!fields.readNumber("x", x) || !fields.readNumber("y", y)) return false;
  const auto position = mapgeometry::clampToMap({x, y});
  waypoint->x = position.x;
  waypoint->y = position.y;
  fields.warnUnknownKeys({"id", "midiBinding", "keyBinding", "x", "y"});
  // The node is handed over only after every field was accepted. On a false return out.node is
  // still null, and readWaypoints must stop before adoptWaypoints, which dereferences every node.
  out.node = std::move(waypoint);
  return true;
}

// Numbers the waypoints 1..n in the order of (id, list order) and adopts
// them in list order. A document saved during a reroute holds ids 256 times
// the old numbers for the waypoints still waiting; this is the order in
// which the reroute would have completed.
void adoptWaypoints(std::vector<ReadWaypoint> waypoints, VoiceMapStateNode& state, ReadIssues& issues,
                    const juce::String& path) {
  // Indices are sorted instead of the waypoints, so that the list order survives for the adoption
  // below. Ids 3, 1, 1 give the order 1, 2, 0, and the waypoints, in list order, get the numbers
  // 3, 1, 2.
  std::vector<std::size_t> order(waypoints.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return waypoints[a].id < waypoints[b].id; });
  bool renumbered = false;
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    auto& waypoint = waypoints[order[rank]];
    const int number = static_cast<int>(rank) + 1;
    // Compares by rank and not by list position: ids 2, 1 are a complete numbering in another list
    // order and cause no warning.
    if (waypoint.id != number) renumbered = true;
    waypoint.node->number = number;
  }
  if (renumbered) issues.warn(path, "waypoint ids were not 1.." + juce::String(waypoints.size()) + "; renumbered");
  for (auto& w : waypoints) state.adoptWaypointSilently(std::move(w.node));
}

bool readTransformation(JsonFieldReader& voice, MapTransform& transform) {
  const juce::Array<juce::var>* values = nullptr;
  if (!voice.readArray("transformation", values)) return false;
  // An absent transformation keeps the defaults, without the warning that a wrong length gets.
  if (values == nullptr) return true;
  if (values->size() != 8) {
    voice.issues().warn(voice.pathOf("transformation"),
                        juce::String(values->size()) + " elements instead of 8; the transform keeps its defaults");
    return true;
  }
  // Gathered here first, so the transform is touched only when all eight numbers have passed.
  std::array<float, 8> scales{};
  for (int i = 0; i < 8; ++i) {
    double number = 0.0;
    const auto path = elementPath(voice.pathOf("transformation"), i);
    if (!readNumberValue(values->getReference(i), path, voice.issues(), number)) return false;
    // Must come before the cast, because converting a double beyond the float range is undefined.
    // 1e39, for example, is refused, as the largest float is about 3.4e38.
    if (std::abs(number) > std::numeric_limits<float>::max())
      return voice.issues().fail(path, "outside the float range");
    scales[static_cast<std::size_t>(i)] = static_cast<float>(number);
  }
  // The first four numbers are firstScale and the last four secondScale, the order in which
  // writeVoice adds them.
  std::copy_n(scales.begin(), 4, transform.firstScale.begin());
  std::copy_n(scales.begin() + 4, 4, transform.secondScale.begin());
  return true;
}

bool readSources(JsonFieldReader& voice, VoiceMapStateNode& state) {
  const juce::Array<juce::var>* records = nullptr;
  if (!voice.readArray("sources", records)) return false;
  // The list itself is required, though it may be empty; a missing "waypoints" list, in contrast,
  // just means none.
  if (records == nullptr) return voice.failMissing("sources");
  if (records->size() > maxDocumentSources)
    return voice.fail("sources", "more than " + juce::String(maxDocumentSources) + " sources");
  for (int i = 0; i < records->size(); ++i) {
    // The index in the element path is also what describeRefusal in PresetFile.cpp parses to find
    // the source's name. Sources adopted before a bad one need no undoing, since the whole
    // document is dropped.
    auto source = readVoiceSource(records->getReference(i), elementPath(voice.pathOf("sources"), i), voice.issues());
    if (source == nullptr) return false;
    state.adoptSourceSilently(std::move(source));
  }
  return true;
}

bool readWaypoints(JsonFieldReader& voice, VoiceMapStateNode& state) {
  const juce::Array<juce::var>* records = nullptr;
  if (!voice.readArray("waypoints", records)) return false;
  if (records == nullptr) return true;
  if (records->size() > maxDocumentWaypoints)
    return voice.fail("waypoints", "more than " + juce::String(maxDocumentWaypoints) + " waypoints");
  // All records are read before any is adopted, because the numbering needs every id.
  std::vector<ReadWaypoint> waypoints(static_cast<std::size_t>(records->size()));
  for (int i = 0; i < records->size(); ++i)
    if (!readWaypoint(records->getReference(i), elementPath(voice.pathOf("waypoints"), i), voice.issues(),
                      waypoints[static_cast<std::size_t>(i)]))
      return false;
  adoptWaypoints(std::move(waypoints), state, voice.issues(), voice.pathOf("waypoints"));
  return true;
}

bool readVoice(const juce::var& value, VoiceMapStateNode& state, juce::Point<double>& probe, ReadIssues& issues) {
  JsonFieldReader voice(value, "voice", issues);
  double x = 0.0;
  double y = 0.0;
  // The starting values stand in for absent keys: the probe at (0, 0) with the default radius.
  double radius = mapgeometry::defaultProbeRadius;
  if (!voice.readNumber("probeLocationX", x) || !voice.readNumber("probeLocationY", y) ||
      !voice.readNumber("probeRadius", radius))
    return false;
  // The probe is returned beside the document, since it is applied through the processor's
  // parameters and not through the map state.
  probe = mapgeometry::clampToMap({x, y});
  state.probeRadius = mapgeometry::clampProbeRadius(radius);
  if (!readTransformation(voice, *state.transform) || !readSources(voice, state) || !readWaypoints(voice, state))
    return false;
  voice.warnUnknownKeys({"probeLocationX", "probeLocationY", "probeRadius", "transformation", "sources", "waypoints"});
  return true;
}

bool readLatencyOption(JsonFieldReader& top, juce::String& option) {
  option = {};  // a missing option is the empty text
  if (!top.readString("realtimeLatencyOption", option)) return false;
  // An empty option is accepted, as the writer writes the key even then. Other texts must match a
  // label exactly, including case.
  if (option.isNotEmpty() &&
      std::none_of(latencyLabels.begin(), latencyLabels.end(), [&](const char* label) { return option == label; }))
    return top.fail("realtimeLatencyOption", "unknown option " + quotedForMessage(option));
  return true;
}

bool readDocument(const juce::var& root, VoiceDocument& document, juce::Point<double>& probe, ReadIssues& issues) {
  JsonFieldReader top(root, {}, issues);
  if (!top.readString("presetName", document.presetName, maxPresetNameLength)) return false;
  const juce::var* voice = nullptr;
  if (!top.readObject("voice", voice)) return false;
  if (voice == nullptr) return top.failMissing("voice");
  if (!readVoice(*voice, document.mapState, probe, issues)) return false;
  double gain = 0.0;
  double pitchShift = 0.0;
  if (!readLatencyOption(top, document.realtimeLatencyOption) ||
      !top.readBool("useRealtimeLatency", document.useRealtimeLatency) || !top.readNumber("inputGain", gain) ||
      !top.readNumber("inputPitchShift", pitchShift))
    return false;
  // Values out of range are pulled in instead of refused: an inputGain of 20 is stored as 12, an
  // inputPitchShift of -30 as -24.
  document.inputGain = std::clamp(gain, -12.0, 12.0);
  document.inputPitchShift = std::clamp(pitchShift, -24.0, 24.0);
  top.warnUnknownKeys(
      {"presetName", "voice", "realtimeLatencyOption", "useRealtimeLatency", "inputGain", "inputPitchShift"});
  return true;
}

}  // namespace

// The span views a constant array that lives as long as the program, so callers may keep it.
std::span<const char* const> latencyOptionLabels() { return latencyLabels; }

PresetReadResult readPresetDocument(const void* data, std::int64_t size) {
  PresetReadResult read;
  juce::var root;
  read.result = parseStrictJson(data, size, root);
  if (read.result.failed()) return read;

  ReadIssues issues;
  auto document = std::make_unique<VoiceDocument>(true);  // realtime when the key is missing
  const bool ok = readDocument(root, *document, read.probe, issues);
  // Copied before the outcome is looked at, so a refused document still reports what was mended up
  // to the refusal.
  read.warnings = issues.warnings;
  if (!ok) {
    read.result = issues.result();
    // readVoice may have set the probe before a later field failed; a refused result must not
    // carry it.
    read.probe = {};
    return read;
  }
  read.document = std::move(document);
  return read;
}

}  // namespace morvanta
