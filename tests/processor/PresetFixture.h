#pragma once

// Documents and bytes for the preset tests: a document that uses every key
// of the format, sources with full-length vectors, and the committed files
// under tests/data/presets.

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

#include "processor/PresetDocument.h"
#include "processor/SampleData.h"
#include "processor/SampleSetNode.h"
#include "processor/VoiceDocument.h"

namespace morvanta::test {

inline juce::File presetDataFolder() { return juce::File(MORVANTA_TEST_DATA_DIR).getChildFile("presets"); }

// `count` distinct floats that exercise sign, exponent and mantissa bits.
inline std::vector<float> sampleValues(int count, float seed) {
  std::vector<float> values(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    values[static_cast<std::size_t>(i)] =
        (i % 2 == 0 ? 1.0f : -1.0f) * (seed + static_cast<float>(i) / 7.0f) * (i % 5 == 0 ? 1.0e-3f : 1.0f);
  return values;
}

inline std::unique_ptr<PointSourceNode> makeFullPoint(const juce::String& name, float seed, juce::uint32 colour) {
  auto point = std::make_unique<PointSourceNode>(sampleValues(voiceDataFloats, seed),
                                                 sampleValues(reducedDataFloats, seed + 0.5f));
  point->name = name;
  point->colour = colour;
  return point;
}

inline std::unique_ptr<SampleSetNode> makeFullSet(const juce::String& name, int points, float seed,
                                                  PitchStats stats = {57.3f, 59.1f, 60.7f, 62.25f, 64.9f}) {
  std::vector<std::unique_ptr<PointSourceNode>> made;
  std::vector<const PointSourceNode*> view;
  for (int i = 0; i < points; ++i) {
    made.push_back(makeFullPoint(name + " " + juce::String(i + 1), seed + static_cast<float>(i), 0xff4794cb));
    view.push_back(made.back().get());
  }
  auto set = std::make_unique<SampleSetNode>(view, sampleValues(voiceDataFloats, seed * 2.0f), stats);
  set->name = name;
  set->colour = 0xffd14f5b;
  return set;
}

// The document behind tests/data/presets/full.json (with the probe at
// fullProbe, whose y lies beyond the map and is written as 1.4).
inline const juce::Point<double> fullProbe{-0.75, 1.6};

inline std::unique_ptr<VoiceDocument> makeFullDocument() {
  auto document = std::make_unique<VoiceDocument>(true);
  document->presetName = "Full Preset";
  document->realtimeLatencyOption = "Lower Latency";
  document->useRealtimeLatency = false;
  document->inputGain = -3.5;
  document->inputPitchShift = 7.0;

  VoiceMapStateNode& state = document->mapState;
  state.probeRadius = 0.125;
  state.transform->firstScale = {1.0f, 0.5f, 1.25f, 1.0f};
  state.transform->secondScale = {0.75f, 1.0f, 2.0f, 0.1f};
  auto first = makeFullPoint("Breathy", 1.0f, 0xff7db235);
  first->enabled = false;
  state.adoptSourceSilently(std::move(first));
  // A name with quotes, a Latin letter and a character beyond the 16-bit range.
  state.adoptSourceSilently(
      makeFullPoint(juce::String::fromUTF8("Clear \"quoted\" \xc3\xa9 \xf0\x9f\x8e\xa4"), 2.0f, 0x00123abc));
  state.adoptSourceSilently(makeFullSet("Alto take", 3, 3.0f));

  auto controller = std::make_unique<WaypointNode>();
  controller->number = 1;
  controller->midiBinding = juce::MidiMessage::controllerEvent(1, 7, 100);
  controller->x = 1.5;
  controller->y = -0.25;
  auto keyed = std::make_unique<WaypointNode>();
  keyed->number = 2;
  keyed->keyBinding = juce::KeyPress('A', juce::ModifierKeys::ctrlModifier, 0);
  keyed->x = -2.0;
  keyed->y = 1.125;
  auto unbound = std::make_unique<WaypointNode>();
  unbound->number = 3;
  state.adoptWaypointSilently(std::move(controller));
  state.adoptWaypointSilently(std::move(keyed));
  state.adoptWaypointSilently(std::move(unbound));
  return document;
}

inline juce::MemoryBlock fileBytes(const juce::File& file) {
  juce::MemoryBlock bytes;
  file.loadFileAsData(bytes);
  return bytes;
}

inline std::string asText(const juce::MemoryBlock& bytes) {
  return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

inline PresetReadResult readBytes(const std::string& text) {
  return readPresetDocument(text.data(), static_cast<std::int64_t>(text.size()));
}

inline PresetReadResult readBytes(const juce::MemoryBlock& bytes) {
  return readPresetDocument(bytes.getData(), static_cast<std::int64_t>(bytes.getSize()));
}

}  // namespace morvanta::test
