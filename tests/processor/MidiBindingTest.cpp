/*
 * Pins how MIDI messages become display text and how stored binding text becomes messages again.
 * Three case tables each feed one parameterised test: raw bytes go to describeMidiEvent, and text
 * goes to decodeBase64Block and to decodeMidiBinding. The block decoder answers an optional block,
 * while the binding decoder answers a message even for refused text, so its results are compared
 * byte by byte. A closing test sends messages through encodeMidiBinding and back.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "processor/MidiBinding.h"

namespace morvanta {
namespace {

juce::MidiMessage messageOf(std::initializer_list<int> bytes) {
  std::vector<juce::uint8> raw;
  for (const int b : bytes) raw.push_back(static_cast<juce::uint8>(b));
  return juce::MidiMessage(raw.data(), static_cast<int>(raw.size()));
}

std::vector<int> bytesOf(const juce::MidiMessage& message) {
  // As ints the bytes compare directly with the case tables, and a failed comparison prints
  // numbers instead of characters.
  return {message.getRawData(), message.getRawData() + message.getRawDataSize()};
}

// Builds the text with JUCE's own encoder: the byte count in decimal, a dot, then one character
// for every six bits, so three bytes give "3." and four characters.
juce::String textOf(std::initializer_list<int> bytes) {
  std::vector<char> raw;
  for (const int b : bytes) raw.push_back(static_cast<char>(b));
  return juce::MemoryBlock(raw.data(), raw.size()).toBase64Encoding();
}

struct DescribeCase {
  const char* name;
  std::vector<int> bytes;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const DescribeCase& c, std::ostream* os) { *os << c.name; }

class DescribeMidiEvent : public testing::TestWithParam<DescribeCase> {};

// The message is built from the bytes as given, so the table can also hold controllers and notes
// with too few or too many bytes, which must give an empty text.
TEST_P(DescribeMidiEvent, GivesTheDisplayText) {
  const DescribeCase& c = GetParam();
  std::vector<juce::uint8> raw(c.bytes.begin(), c.bytes.end());
  const juce::MidiMessage message(raw.data(), static_cast<int>(raw.size()));
  EXPECT_EQ(describeMidiEvent(message), juce::String(c.text));
}

// The channel leaves no trace in the text: b0 and bf both read "Volume (coarse)". Octaves count
// from C-1 at note 0, so note 60 gives 60 / 12 - 1 = 4. A controller without a name keeps the
// separating space, hence " 5". A note-on with velocity zero counts as a note-off and gives
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescribeMidiEvent,
    testing::Values(
        DescribeCase{"ControllerWithName", {0xb0, 7, 100}, "Volume (coarse) 100"},
        DescribeCase{"ControllerOnAnotherChannel", {0xbf, 7, 0}, "Volume (coarse) 0"},
        DescribeCase{"ControllerWithoutName", {0xb0, 3, 5}, " 5"},
        DescribeCase{"NoteOnMiddleC", {0x90, 60, 100}, "Note On C4"},
        DescribeCase{"NoteOnSharp", {0x9f, 61, 1}, "Note On C#4"},
        DescribeCase{"NoteOnLowest", {0x90, 0, 64}, "Note On C-1"}, DescribeCase{"NoteOff", {0x80, 60, 64}, ""},
        DescribeCase{"NoteOnWithVelocityZero", {0x90, 60, 0}, ""}, DescribeCase{"ProgramChange", {0xc0, 5}, ""},
        DescribeCase{"MachineControl", {0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7}, "f0 7f 7f 06 02 f7"},
        DescribeCase{"MachineControlOfFiveBytes", {0xf0, 0x7f, 0x7f, 0x06, 0xf7}, ""},
        DescribeCase{"OtherSystemExclusive", {0xf0, 0x7e, 0x7f, 0x06, 0x02, 0xf7}, ""},
        DescribeCase{"UnboundDefault", {0xf0, 0xf7}, ""}, DescribeCase{"ControllerOfOneByte", {0xb0}, ""},
        DescribeCase{"ControllerOfTwoBytes", {0xb0, 7}, ""}, DescribeCase{"NoteOnOfTwoBytes", {0x90, 60}, ""},
        DescribeCase{"ControllerOfFourBytes", {0xb0, 7, 100, 1}, ""}),
    [](const testing::TestParamInfo<DescribeCase>& p) { return std::string(p.param.name); });

// --- the binding text -------------------------------------------------------

struct BlockCase {
  const char* name;
  juce::String text;
  bool accepted;
  // Left empty in refused cases, where the test returns before comparing it.
  std::vector<int> bytes;  // when accepted
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class DecodeBase64Block : public testing::TestWithParam<BlockCase> {};

TEST_P(DecodeBase64Block, AcceptsOnlyWellFormedText) {
  const BlockCase& c = GetParam();
  const auto block = decodeBase64Block(c.text, 32);
  // Has to be an ASSERT: the lines below dereference the block, which holds nothing if a text was
  // wrongly refused.
  ASSERT_EQ(block.has_value(), c.accepted);
  if (!c.accepted) return;
  const auto* data = static_cast<const juce::uint8*>(block->getData());
  EXPECT_EQ(std::vector<int>(data, data + block->getSize()), c.bytes);
}

// The payload length must match the count exactly: 2 bytes are 16 bits and need 3 characters, so
// "2.AA" and "2.AAAA" both fail. The 33-byte case has its correct 44 characters (264 / 6), so only
// the limit of 32 can refuse it. In JUCE's alphabet the dot is also the digit zero, so "002...."
// is a count of 2, the separator and three zero digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeBase64Block,
    testing::Values(BlockCase{"NegativeCount", "-1.AAAA", false, {}}, BlockCase{"HugeCount", "999999999.A", false, {}},
                    BlockCase{"CountAboveTheLimit", "33." + juce::String::repeatedString("A", 44), false, {}},
                    BlockCase{"CountOverflowingAnyInteger", "99999999999999999999999.A", false, {}},
                    BlockCase{"NoPayload", "3.", false, {}}, BlockCase{"PayloadTooShort", "2.AA", false, {}},
                    BlockCase{"PayloadTooLong", "2.AAAA", false, {}}, BlockCase{"NoDot", "abc", false, {}},
                    BlockCase{"Empty", "", false, {}}, BlockCase{"NoCount", ".AAA", false, {}},
                    BlockCase{"PlusSign", "+2.AAA", false, {}}, BlockCase{"ForeignCharacter", "2.AA*", false, {}},
                    BlockCase{"SpaceInside", "2.A A", false, {}}, BlockCase{"EmptyBlock", "0.", true, {}},
                    BlockCase{"ThreeBytes", textOf({0xb0, 0x07, 0x64}), true, {0xb0, 0x07, 0x64}},
                    BlockCase{"LeadingZeros", "002....", true, {0, 0}}),
    [](const testing::TestParamInfo<BlockCase>& p) { return std::string(p.param.name); });

struct BindingCase {
  const char* name;
  juce::String text;
  std::vector<int> expected;  // the decoded message
};

void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.name; }

class DecodeMidiBinding : public testing::TestWithParam<BindingCase> {};

TEST_P(DecodeMidiBinding, AnswersTheMessageOrUnbound) {
  // A refusal is not reported separately; it shows only as the unbound message.
  EXPECT_EQ(bytesOf(decodeMidiBinding(GetParam().text)), GetParam().expected);
}

// The bytes of a default-constructed juce::MidiMessage, an empty system exclusive. A stored
// unbound binding and a refused text therefore decode to the same answer.
const std::vector<int> unbound{0xf0, 0xf7};

// Makes a system exclusive of `size` bytes in all, for sizes from 2 up: sysex(32) is f0, thirty
// data bytes and f7.
std::vector<int> sysex(int size) {
  std::vector<int> bytes{0xf0};
  while (static_cast<int>(bytes.size()) < size - 1) bytes.push_back(0x11);
  bytes.push_back(0xf7);
  return bytes;
}

// Overload for computed byte lists such as sysex(32); a braced list of ints still picks the
// initializer_list version above.
juce::String textOf(const std::vector<int>& bytes) {
  std::vector<char> raw(bytes.begin(), bytes.end());
  return juce::MemoryBlock(raw.data(), raw.size()).toBase64Encoding();
}

// Well-formed block text is not enough here: the bytes must also form one complete message. A
// program change takes exactly two bytes, data bytes stay below 0x80, and a system exclusive must
// end in f7 with no status byte inside. 32 bytes pass and 33 do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeMidiBinding,
    testing::Values(BindingCase{"NegativeCount", "-1.AAAA", unbound}, BindingCase{"HugeCount", "999999999.A", unbound},
                    BindingCase{"NoPayload", "3.", unbound}, BindingCase{"PayloadTooShort", "2.AA", unbound},
                    BindingCase{"PayloadTooLong", "2.AAAA", unbound}, BindingCase{"NotBase64", "abc", unbound},
                    BindingCase{"NoteOnTooShort", textOf({0x90, 0x3c}), unbound},
                    BindingCase{"DataByteWithTopBit", textOf({0xb0, 0x07, 0x80}), unbound},
                    BindingCase{"Unbound", textOf({0xf0, 0xf7}), unbound},
                    BindingCase{"Controller", textOf({0xb0, 0x07, 0x64}), {0xb0, 0x07, 0x64}},
                    BindingCase{"ProgramChange", textOf({0xc5, 0x05}), {0xc5, 0x05}},
                    BindingCase{"ProgramChangeTooLong", textOf({0xc5, 0x05, 0x06}), unbound},
                    BindingCase{"MachineControl",
                                textOf({0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7}),
                                {0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7}},
                    BindingCase{"SystemExclusiveOfThirtyTwoBytes", textOf(sysex(32)), sysex(32)},
                    BindingCase{"SystemExclusiveOfThirtyThreeBytes", textOf(sysex(33)), unbound},
                    BindingCase{"SystemExclusiveWithoutEnd", textOf({0xf0, 0x01, 0x02}), unbound},
                    BindingCase{"SystemExclusiveWithStatusInside", textOf({0xf0, 0x90, 0xf7}), unbound},
                    BindingCase{"DataByteFirst", textOf({0x07, 0x64}), unbound},
                    BindingCase{"ClockByte", textOf({0xf8}), unbound}, BindingCase{"EmptyBlock", "0.", unbound}),
    [](const testing::TestParamInfo<BindingCase>& p) { return std::string(p.param.name); });

TEST(MidiBinding, EncodingGivesJucesFormAndDecodesBack) {
  // The default message is in the list because unbound has to survive the round trip too.
  for (const auto& message : {messageOf({0xb0, 7, 100}), messageOf({0x9f, 61, 1}), juce::MidiMessage(),
                              messageOf({0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7})}) {
    const juce::String text = encodeMidiBinding(message);
    // Compared with JUCE's encoder, not only decoded again, so that a matching change to both
    // encoder and decoder cannot alter the stored form unnoticed.
    EXPECT_EQ(
        text,
        juce::MemoryBlock(message.getRawData(), static_cast<std::size_t>(message.getRawDataSize())).toBase64Encoding());
    EXPECT_EQ(bytesOf(decodeMidiBinding(text)), bytesOf(message));
  }
}

}  // namespace
}  // namespace morvanta
