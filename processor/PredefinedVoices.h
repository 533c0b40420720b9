#pragma once

// The predefined voice library
// ----------------------------
// Forty named sample sets that ship inside the application and that the
// presets menu offers. They live in one block of constant data, read once
// when the settings store is made. The block's layout (ours):
//
//   "MVPV"  u32 version = 1  u32 count = 40            (little-endian)
//   per voice, in the alphabetical order of predefinedVoiceNames():
//     the voice's name, UTF-8, then one zero byte
//     its trajectory record (VoiceSourceRecords.h) as one-line UTF-8 JSON,
//     then one zero byte
//   nothing after the last record.
//
// The reader is strict: every name must be the table's name at its place,
// every record a trajectory record of that name that the document reader
// accepts (readVoiceSource), and the count and the end must agree. A block
// that fails gives an empty library and one warning; a block of zero bytes
// (what the application holds until the voices are produced) gives an empty
// library without one.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <span>

#include "processor/SampleSetNode.h"
#include "processor/VoiceMapStateNode.h"

namespace morvanta {

inline constexpr juce::uint32 predefinedVoicesVersion = 1;

// The 40 names, in alphabetical order.
std::span<const char* const> predefinedVoiceNames();

// Whether the bytes begin with the block's magic "MVPV".
bool hasPredefinedVoicesMagic(const void* data, std::size_t size);

// The block of the given sets, each under its own name, in the given order
// (for the model tool, and for tests). The reader accepts it when the sets
// are the 40 voices of the table in order.
juce::MemoryBlock writePredefinedVoices(std::span<const SampleSetNode* const> voices);

struct PredefinedVoicesRead {
  juce::Result result = juce::Result::ok();    // why the block was refused
  std::unique_ptr<VoiceMapStateNode> library;  // the voices (empty when refused)
};

// Reads a block strictly; an empty block gives an empty library.
PredefinedVoicesRead readPredefinedVoiceBlock(const void* data, std::size_t size);

// The library of a block; when the block is refused, an empty library and
// "WARNING: predefined voices could not be read: <reason>" on standard error.
std::unique_ptr<VoiceMapStateNode> loadPredefinedVoices(const juce::MemoryBlock& block);

}  // namespace morvanta
