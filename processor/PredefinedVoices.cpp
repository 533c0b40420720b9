/*
 * Writes and reads a block that holds a fixed table of named voices. The writer puts out a header,
 * then a name and a JSON record per voice; the reader walks the same layout with one running
 * position and stops at the first mismatch. It fills a separate library that is handed over after
 * the whole block has passed, so a caller gets all the voices or none, and in both cases a library
 * that is not null.
 */
#include "processor/PredefinedVoices.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>

#include "processor/StrictJson.h"
#include "processor/VoiceSourceRecords.h"

namespace morvanta {
namespace {

// The order is part of the format, because the reader compares names by position: renaming or
// moving an entry makes existing blocks unreadable. The size must change with the list, as a
// shorter list would leave null entries.
constexpr std::array<const char*, 40> names{
    "Airy Female Ballad",    "Airy Japanese Soprano",  "Bluesy Energetic Tenor",    "Bright Androgynous Tenor",
    "Bright Female J-Pop",   "Bright Male C-Pop",      "Bright Male J-Pop",         "Chill Male Rap",
    "Clear Idol Soprano",    "Deep Female RnB",        "Deep Operatic Baritone",    "Deep Raspy Reggae",
    "Delicate Female C-Pop", "Delicate Female J-Pop",  "Emotional Energetic Tenor", "Firm Operatic Soprano",
    "Fluid Mature Alto",     "Gentle Anime Female",    "Husky Emotional Alto",      "Husky Female RnB",
    "Light Raspy Baritone",  "Light Youthful Soprano", "Nasal Raspy Alto",          "Passionate Chinese Baritone",
    "Passionate Male J-Pop", "Poppy Female RnB",       "Pure Chinese Soprano",      "Rich Jazzy Tenor",
    "Sharp Female RnB",      "Smooth Male C-Pop",      "Smooth Mature Soprano",     "Smooth Mellow Baritone",
    "Sonorous Male Soul",    "Soothing Female Blues",  "Sweet Dreamy Alto",         "Upbeat Female Rap",
    "Velvety Female C-Pop",  "Vibrant Girly J-Pop",    "Warm Male J-Pop",           "Warm Youthful Tenor"};

constexpr char magic[4] = {'M', 'V', 'P', 'V'};
// Three fields of four bytes: the magic at 0, the version at 4 and the count at 8.
constexpr std::size_t headerBytes = 12;

// writeInt puts the low byte first on every platform, which is the order wordAt reads; the cast
// keeps the bits.
void appendWord(juce::MemoryOutputStream& out, juce::uint32 value) { out.writeInt(static_cast<int>(value)); }

juce::uint32 wordAt(const unsigned char* bytes) { return juce::ByteOrder::littleEndianInt(bytes); }

// Reads the zero-terminated text at `pos`, moving `pos` past its terminator.
std::optional<juce::String> takeText(const char* bytes, std::size_t size, std::size_t& pos, std::size_t& length) {
  // The search stops at the end of the block, so a missing terminator gives nullopt. When pos
  // equals size the range is empty and gives the same answer.
  const void* end = std::memchr(bytes + pos, 0, size - pos);
  if (end == nullptr) return std::nullopt;
  length = static_cast<std::size_t>(static_cast<const char*>(end) - (bytes + pos));
  const std::size_t start = pos;
  // For "abc" at 12 the zero is at 15, so length is 3 and pos becomes 16.
  pos += length + 1;
  // Bad UTF-8 is not reported as truncation: an empty name fails the table comparison, and for a
  // record the caller ignores this text and parses the raw bytes.
  if (!isStrictUtf8(bytes + start, length)) return juce::String();
  return juce::String::fromUTF8(bytes + start, static_cast<int>(length));
}

juce::Result readVoices(const char* bytes, std::size_t size, VoiceMapStateNode& library) {
  // Must come first, since the words at offsets 4 and 8 are read without a check of their own.
  if (size < headerBytes) return juce::Result::fail("truncated: " + juce::String(size) + " bytes, no whole header");
  if (!hasPredefinedVoicesMagic(bytes, size)) return juce::Result::fail("not a predefined voice block (no \"MVPV\")");
  const auto* header = reinterpret_cast<const unsigned char*>(bytes);
  if (const auto version = wordAt(header + 4); version != predefinedVoicesVersion)
    return juce::Result::fail("unsupported version " + juce::String(version));
  if (const auto count = wordAt(header + 8); count != names.size())
    return juce::Result::fail("holds " + juce::String(count) + " voices instead of " + juce::String(names.size()));

  std::size_t pos = headerBytes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const juce::String path = "voices[" + juce::String(static_cast<int>(i)) + "]";
    std::size_t length = 0;
    const auto name = takeText(bytes, size, pos, length);
    if (!name) return juce::Result::fail(path + ": truncated: the name has no terminator");
    if (*name != names[i]) {
      // Tells a misplaced voice from an unknown one, for the message alone; both are refused.
      const bool known = std::any_of(names.begin(), names.end(), [&](const char* n) { return *name == n; });
      return juce::Result::fail(path + ": " + quotedForMessage(*name) +
                                (known ? " is out of order" : " is not a predefined voice name"));
    }
    // Kept because takeText moves pos past the record, while the parser needs its first byte.
    const std::size_t recordStart = pos;
    if (!takeText(bytes, size, pos, length))
      return juce::Result::fail(path + ": truncated: the record has no terminator");
    juce::var record;
    if (auto parsed = parseStrictJson(bytes + recordStart, static_cast<std::int64_t>(length), record); parsed.failed())
      return juce::Result::fail(path + ": " + parsed.getErrorMessage());
    ReadIssues issues;
    auto source = readVoiceSource(record, path, issues);
    if (source == nullptr) return issues.result();
    // The document reader may accept other kinds of source, but this library holds sample sets
    // alone.
    if (dynamic_cast<SampleSetNode*>(source.get()) == nullptr)
      return juce::Result::fail(path + ".type: expected \"trajectory\"");
    if (source->name != *name) return juce::Result::fail(path + ".name: differs from the voice's name");
    library.adoptSourceSilently(std::move(source));
  }
  // After the last voice pos is one past its zero byte, so a difference means trailing bytes.
  if (pos != size)
    return juce::Result::fail(juce::String(static_cast<juce::int64>(size - pos)) + " bytes after the last voice");
  return juce::Result::ok();
}

}  // namespace

std::span<const char* const> predefinedVoiceNames() { return names; }

bool hasPredefinedVoicesMagic(const void* data, std::size_t size) {
  return data != nullptr && size >= sizeof magic && std::memcmp(data, magic, sizeof magic) == 0;
}

// Nothing is checked against the table: 39 voices give a block that the reader refuses for its
// count. The pointers must not be null.
juce::MemoryBlock writePredefinedVoices(std::span<const SampleSetNode* const> voices) {
  juce::MemoryBlock block;
  {
    // The stream may grow the block beyond what is written and trims it when destroyed, hence the
    // inner scope: spare bytes after the last record would fail the reader's end check.
    juce::MemoryOutputStream out(block, false);
    out.write(magic, sizeof magic);
    appendWord(out, predefinedVoicesVersion);
    appendWord(out, static_cast<juce::uint32>(voices.size()));
    for (const SampleSetNode* voice : voices) {
      out.writeString(voice->name);  // UTF-8 with its zero byte
      out.writeString(juce::JSON::toString(writeVoiceSamples(*voice), true));
    }
  }
  return block;
}

PredefinedVoicesRead readPredefinedVoiceBlock(const void* data, std::size_t size) {
  PredefinedVoicesRead read;
  read.library = std::make_unique<VoiceMapStateNode>();
  if (size == 0) return read;
  // The bound also keeps text lengths in range for takeText's cast to int.
  if (size > static_cast<std::size_t>(maxJsonBytes)) {
    read.result = juce::Result::fail("larger than 64 MiB");
    return read;
  }
  // A refusal halfway leaves some voices in this one, which is then dropped while read.library
  // stays empty.
  auto library = std::make_unique<VoiceMapStateNode>();
  read.result = readVoices(static_cast<const char*>(data), size, *library);
  if (read.result.wasOk()) read.library = std::move(library);
  return read;
}

std::unique_ptr<VoiceMapStateNode> loadPredefinedVoices(const juce::MemoryBlock& block) {
  auto read = readPredefinedVoiceBlock(block.getData(), block.getSize());
  if (read.result.failed())
    std::cerr << "WARNING: predefined voices could not be read: " << read.result.getErrorMessage() << std::endl;
  // The move is needed because a member of a local is not moved implicitly, and a unique_ptr
  // cannot be copied.
  return std::move(read.library);
}

}  // namespace morvanta
