#pragma once

// The records of the voice sources in a document's "sources" array.
//
// A point record: "type" "point", "name", "color" (the ARGB value as
// lower-case hexadecimal without leading zeros), "enabled", "data" (128
// floats) and "reducedData" (4 floats), the vectors in the text form of
// SampleData.h. A trajectory record (a sample set): "type" "trajectory",
// "name", "color", "enabled", "pitchStats" ("q10" ... "q90"), "data" (128
// floats) and "points", an array of point records. Keys are written in these
// orders.
//
// The reader is strict: "type" and the vectors are required, every value
// must have the JSON type written for it, a name has at most 256
// characters, "color" 1 to 8 hexadecimal digits, a pitch statistic is a
// finite number within 0..127 (narrowed to float) and a set has at most
// 10,000 points. A missing "name" reads as the empty text, "color" as 0,
// "enabled" as true, "pitchStats" or one of its quantiles as 0.

#include <juce_core/juce_core.h>

#include <memory>

#include "processor/JsonFieldReader.h"
#include "processor/PitchStats.h"
#include "processor/PointSourceNode.h"
#include "processor/SampleSetNode.h"

namespace morvanta {

inline constexpr int maxSourceNameLength = 256;
inline constexpr int maxPointsPerSet = 10000;

juce::var writeVoiceSample(const PointSourceNode& point);
juce::var writeVoiceSamples(const SampleSetNode& set);
juce::var writePitchStats(const PitchStats& stats);

// Reads a "pitchStats" object; false after recording an error in `issues`.
bool readPitchStats(const juce::var& value, const juce::String& path, ReadIssues& issues, PitchStats& out);

// A PointSourceNode for a point record, a SampleSetNode (with its points)
// for a trajectory record; none for a record it does not accept.
std::unique_ptr<VoiceSourceNode> readVoiceSource(const juce::var& record);
// The same, recording why a record is refused (and any warnings) under the
// record's key path, e.g. "voice.sources[2]".
std::unique_ptr<VoiceSourceNode> readVoiceSource(const juce::var& record, const juce::String& path, ReadIssues& issues);

}  // namespace morvanta
