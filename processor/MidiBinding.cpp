/*
 * Converts MIDI messages to display text, and to and from the stored binding text. Decoding runs
 * in stages: the count and the characters are checked before JUCE allocates, then the decoded
 * bytes must form an accepted message. A failure at either stage ends in the default message, so
 * callers get no separate error.
 */
#include "processor/MidiBinding.h"

namespace morvanta {
namespace {

bool isBase64Character(juce::juce_wchar c) {
  return c == '.' || c == '+' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Bytes a channel message with this status byte has, status included.
int channelMessageLength(juce::uint8 status) {
  // The mask drops the channel: 0xc5 becomes 0xc0, a two-byte message.
  switch (status & 0xf0) {
    case 0xc0:  // program change
    case 0xd0:  // channel pressure
      return 2;
    default:  // note off/on, poly pressure, controller, pitch wheel
      return 3;
  }
}

bool isAcceptedBinding(const juce::uint8* bytes, std::size_t size) {
  if (size < 2) return false;
  const juce::uint8 status = bytes[0];
  if (status >= 0x80 && status < 0xf0) {
    if (size != static_cast<std::size_t>(channelMessageLength(status))) return false;
    for (std::size_t i = 1; i < size; ++i)
      if (bytes[i] >= 0x80) return false;
    return true;
  }
  // F0 F7 itself passes, as the loop below then has no byte to check.
  if (status != 0xf0 || bytes[size - 1] != 0xf7 || size > maxMidiBindingBytes) return false;
  for (std::size_t i = 1; i + 1 < size; ++i)
    if (bytes[i] >= 0x80) return false;
  return true;
}

}  // namespace

juce::String describeMidiEvent(const juce::MidiMessage& message) {
  const auto* bytes = message.getRawData();
  const int size = message.getRawDataSize();
  if (bytes == nullptr || size < 1) return {};
  const juce::uint8 status = bytes[0];
  if (status >= 0xb0 && status <= 0xbf) {
    if (size != 3) return {};
    // A controller without a name gives an empty name, so the text then starts with the space.
    const char* name = bytes[1] < 128 ? juce::MidiMessage::getControllerName(bytes[1]) : nullptr;
    return juce::String(name != nullptr ? name : "") + " " + juce::String(static_cast<int>(bytes[2]));
  }
  // A note on with velocity 0 means note off in MIDI, so it gets no text.
  if (status >= 0x90 && status <= 0x9f) {
    if (size != 3 || bytes[2] == 0) return {};
    return "Note On " + juce::MidiMessage::getMidiNoteName(bytes[1], true, true, 4);
  }
  if (status == 0xf0 && size >= 6 && bytes[1] == 0x7f && bytes[3] == 0x06)
    return juce::String::toHexString(bytes, size, 1);
  return {};
}

std::optional<juce::MemoryBlock> decodeBase64Block(const juce::String& text, std::size_t maxBytes) {
  auto p = text.getCharPointer();
  std::size_t count = 0;
  bool anyDigit = false;
  while (*p >= '0' && *p <= '9') {
    const auto digit = static_cast<std::size_t>(*p - '0');
    // Tests before multiplying, so count can't overflow: with a limit of 32, "32" passes (3 is not
    // above 30 / 10) and "33" stops (3 is above 29 / 10 = 2). A digit above maxBytes wraps the
    // subtraction, which the second test catches.
    if (count > (maxBytes - digit) / 10 || digit > maxBytes) return std::nullopt;  // above maxBytes
    count = count * 10 + digit;
    anyDigit = true;
    ++p;
  }
  if (!anyDigit || *p != '.') return std::nullopt;
  ++p;
  // Six bits per character, rounded up: 2 bytes need 3 characters, 3 bytes need 4.
  const std::size_t expectedCharacters = (count * 8 + 5) / 6;
  std::size_t characters = 0;
  for (; !p.isEmpty(); ++p, ++characters)
    if (characters == expectedCharacters || !isBase64Character(*p)) return std::nullopt;
  if (characters != expectedCharacters) return std::nullopt;

  // The text is well formed now, so JUCE's decoder allocates exactly `count`.
  juce::MemoryBlock block;
  if (!block.fromBase64Encoding(text) || block.getSize() != count) return std::nullopt;
  return block;
}

juce::MidiMessage decodeMidiBinding(const juce::String& text) {
  const auto block = decodeBase64Block(text, maxMidiBindingBytes);
  if (!block || !isAcceptedBinding(static_cast<const juce::uint8*>(block->getData()), block->getSize()))
    return juce::MidiMessage();
  return juce::MidiMessage(block->getData(), static_cast<int>(block->getSize()));
}

juce::String encodeMidiBinding(const juce::MidiMessage& message) {
  return juce::MemoryBlock(message.getRawData(), static_cast<std::size_t>(message.getRawDataSize())).toBase64Encoding();
}

}  // namespace morvanta
