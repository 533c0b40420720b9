#pragma once

// The preset document
// -------------------
// The user's whole workspace (a VoiceDocument and the probe position) as one
// JSON text. The same bytes are a preset file ("<name>.json" in the presets
// folder) and, in base-64, the "savedState" setting.
//
// Format: one JSON object in UTF-8 written by juce::JSON's multi-line writer
// (two spaces per level, CRLF line breaks, doubles with at most 15
// decimals), keys in this order: "presetName", "voice" {"probeLocationX",
// "probeLocationY", "probeRadius", "transformation" (the two scale vectors
// of the map transform, 8 numbers), "sources" (VoiceSourceRecords.h),
// "waypoints" [{"id", "midiBinding", "keyBinding" (only for a bound key),
// "x", "y"}]}, "realtimeLatencyOption", "useRealtimeLatency", "inputGain",
// "inputPitchShift". There is no version key.
//
// Reading is strict and all-or-nothing: the text is checked before it is
// parsed (StrictJson.h), every value must have the JSON type the writer
// writes, limits bound every count, and any refusal names the key path of
// the bad value ("voice.sources[2].type: unknown \"blob\""). A refused
// document changes nothing: not the workspace and not the probe. What the
// reader mends instead of refusing, it reports as a warning: waypoint ids
// that are not 1..n are renumbered by (id, list order), positions are
// clamped into the map, an undecodable MIDI binding or a key text that
// names no key leaves the waypoint unbound, a "transformation" of another
// length is ignored, and unknown keys are ignored.
//
// Reading builds a private VoiceDocument without posting any event; applying
// it sets the probe parameters at once and hands the rest to the message
// thread, where assignDocument announces the new content to the listeners.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "processor/VoiceDocument.h"

namespace morvanta {

inline constexpr int maxDocumentSources = 1000;
inline constexpr int maxDocumentWaypoints = 99;
inline constexpr int maxPresetNameLength = 256;

// "Lowest Latency", "Lower Latency", "Higher Quality", "Highest Quality".
std::span<const char* const> latencyOptionLabels();

// The processor's two probe parameters (either may be missing).
struct ProbeParameters {
  juce::AudioProcessorParameter* x = nullptr;
  juce::AudioProcessorParameter* y = nullptr;
};

struct PresetReadResult {
  juce::Result result = juce::Result::ok();  // the reason when the document was refused
  std::unique_ptr<VoiceDocument> document;   // the staged document; null when refused
  juce::Point<double> probe;                 // the probe location, clamped into the map
  juce::StringArray warnings;                // "<key path>: <what was mended>"

  bool ok() const { return result.wasOk() && document != nullptr; }
};

// The document's bytes, with the probe at `probe` (map coordinates, clamped
// into the map; (0, 0) for none) and the document's own preset name or
// `presetName`.
juce::MemoryBlock writePresetDocument(const VoiceDocument& document, std::optional<juce::Point<double>> probe);
juce::MemoryBlock writePresetDocument(const VoiceDocument& document, std::optional<juce::Point<double>> probe,
                                      const juce::String& presetName);

// Reads `size` bytes (a negative size is refused). Safe on any thread.
PresetReadResult readPresetDocument(const void* data, std::int64_t size);

// Applies a read document to `target`, on the message thread:
//  1. sets both probe parameters (when both exist) to the read location,
//     x first, notifying their listeners;
//  2. posts (callAsync) the assignDocument of the staged document to
//     `target`, which runs only while `target` still lives;
//  3. 500 ms later runs `afterApply` (if any), under the same check.
// A refused result changes nothing and is answered as it is.
juce::Result applyPresetDocument(VoiceDocument& target, PresetReadResult staged, ProbeParameters probe,
                                 std::function<void()> afterApply);

// Writes the document, named `name`, to the preset file of that name
// through the shell's atomic writer, after checking that the bytes read
// back. The document's preset name becomes `name` only when the file was
// written; on any failure the old file stays as it was.
juce::Result savePreset(VoiceDocument& document, std::optional<juce::Point<double>> probe, const juce::String& name);

}  // namespace morvanta
