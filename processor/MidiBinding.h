#pragma once

// MIDI bindings of shortcuts and waypoints: their display text and the strict
// text form in which the settings store and the preset reader keep them.
//
// The text form is JUCE's base-64 form of the message bytes (the byte count
// in decimal, ".", then the characters). JUCE's own decoder trusts the count,
// so text from a file could make it allocate gigabytes or throw; the decoder
// here accepts only well-formed text and never allocates more than it allows.
// The message F0 F7 (JUCE's default message) means "unbound".

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace morvanta {

// The display text of a MIDI message, or "" for a message that cannot be
// bound: "<controller name> <value>" for a controller, "Note On <name>" for a
// note on with non-zero velocity (middle C is C4), and the bytes in lower-case
// hexadecimal for MIDI machine control (F0 7F <device> 06 ..., at least six
// bytes). Controller and note messages must have exactly three bytes; the
// message is never read past its end.
juce::String describeMidiEvent(const juce::MidiMessage& message);

// The bytes of "<N>.<chars>" when N is a plain decimal number (no sign) of at
// most maxBytes followed by exactly ((8 N) + 5) / 6 characters of JUCE's
// base-64 alphabet; nothing otherwise.
std::optional<juce::MemoryBlock> decodeBase64Block(const juce::String& text, std::size_t maxBytes);

// The longest system-exclusive message a binding may hold.
inline constexpr std::size_t maxMidiBindingBytes = 32;

// The message of a binding text when its bytes are F0 F7, a channel message of
// the right length for its status byte with data bytes below 0x80, or a
// system-exclusive message F0 ... F7 of at most 32 bytes; F0 F7 otherwise.
juce::MidiMessage decodeMidiBinding(const juce::String& text);

// The binding text of a message (JUCE's base-64 form of its bytes).
juce::String encodeMidiBinding(const juce::MidiMessage& message);

}  // namespace morvanta
