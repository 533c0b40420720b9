/*
 * Builds a tree of JSON objects from a VoiceDocument and writes it out as bytes. DynamicObject
 * keeps its properties in the order they were added, so the order of the setProperty calls is the
 * key order of the format. The key names must stay the same as those in PresetDocumentReader.cpp,
 * which warns about keys it does not know.
 */
#include <cmath>

#include "processor/JsonNumber.h"
#include "processor/MapGeometry.h"
#include "processor/MidiBinding.h"
#include "processor/PresetDocument.h"
#include "processor/VoiceSourceRecords.h"

namespace morvanta {
namespace {

juce::var writeSource(const VoiceSourceNode& source) {
  if (const auto* set = dynamic_cast<const SampleSetNode*>(&source)) return writeVoiceSamples(*set);
  if (const auto* point = dynamic_cast<const PointSourceNode*>(&source)) return writeVoiceSample(*point);
  return {};  // there are no other kinds
}

juce::var writeWaypoint(const WaypointNode& waypoint) {
  auto* object = new juce::DynamicObject();
  // The var takes shared ownership of the new object at once; the raw pointer stays usable only
  // while the var lives.
  juce::var record(object);
  object->setProperty("id", waypoint.number);
  object->setProperty("midiBinding", encodeMidiBinding(waypoint.midiBinding));
  // The key is left out when there is none, while "midiBinding" is written even for an empty
  // message.
  if (waypoint.keyBinding.getKeyCode() != 0)
    object->setProperty("keyBinding", waypoint.keyBinding.getTextDescription());
  object->setProperty("x", jsonNumber(waypoint.x));
  object->setProperty("y", jsonNumber(waypoint.y));
  return record;
}

juce::var writeVoice(const VoiceMapStateNode& state, std::optional<juce::Point<double>> probe) {
  auto* object = new juce::DynamicObject();
  juce::var voice(object);
  juce::Point<double> location;
  // JSON has no form for NaN or infinity, so a probe with such a coordinate is written as (0, 0),
  // like a missing one.
  if (probe && std::isfinite(probe->x) && std::isfinite(probe->y)) location = mapgeometry::clampToMap(*probe);
  object->setProperty("probeLocationX", jsonNumber(location.x));
  object->setProperty("probeLocationY", jsonNumber(location.y));
  object->setProperty("probeRadius", jsonNumber(state.probeRadius));

  juce::Array<juce::var> transformation;
  for (const float scale : state.transform->firstScale) transformation.add(jsonNumber(scale));
  for (const float scale : state.transform->secondScale) transformation.add(jsonNumber(scale));
  object->setProperty("transformation", transformation);

  juce::Array<juce::var> sources;
  // List order is kept, so the index in a "voice.sources[2]" path is also the index in the
  // document.
  for (const auto& source : state.sources()) sources.add(writeSource(*source));
  object->setProperty("sources", sources);

  juce::Array<juce::var> waypoints;
  for (const auto& waypoint : state.waypoints()) waypoints.add(writeWaypoint(*waypoint));
  object->setProperty("waypoints", waypoints);
  return voice;
}

}  // namespace

juce::MemoryBlock writePresetDocument(const VoiceDocument& document, std::optional<juce::Point<double>> probe) {
  return writePresetDocument(document, probe, document.presetName);
}

// The name is passed separately so that savePreset can write a new name while the document still
// holds its old one.
juce::MemoryBlock writePresetDocument(const VoiceDocument& document, std::optional<juce::Point<double>> probe,
                                      const juce::String& presetName) {
  auto* object = new juce::DynamicObject();
  juce::var top(object);
  object->setProperty("presetName", presetName);
  object->setProperty("voice", writeVoice(document.mapState, probe));
  object->setProperty("realtimeLatencyOption", document.realtimeLatencyOption);
  object->setProperty("useRealtimeLatency", document.useRealtimeLatency);
  object->setProperty("inputGain", jsonNumber(document.inputGain));
  object->setProperty("inputPitchShift", jsonNumber(document.inputPitchShift));

  juce::MemoryBlock bytes;
  {
    // The false makes the stream start at the beginning of the block instead of appending. The
    // scope must close before the return, or the block could still be longer than the text.
    juce::MemoryOutputStream stream(bytes, false);
    stream.setNewLineString("\r\n");
    juce::JSON::writeToStream(stream, top, false, 15);
  }  // the stream trims the block to what it wrote
  return bytes;
}

}  // namespace morvanta
