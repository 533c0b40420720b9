/*
 * Checks what incoming MIDI messages do to waypoints and pitch shift. sendMidi delivers them on a
 * separate thread into the services' queue, and the next realtime tick takes them out in arrival
 * order and matches them against waypoint bindings and stored shortcuts. A learn hook, while
 * installed, receives the messages instead. Tests therefore send first, tick second, and then look
 * at the document, the glide or the queue.
 */
#include <gtest/gtest.h>

#include "processor/MidiBinding.h"
#include "processor/services/ShortcutActions.h"
#include "services/ServicesFixture.h"

namespace morvanta::test {
namespace {

class ShortcutDispatchTest : public ServicesTest {};

TEST_F(ShortcutDispatchTest, OctaveShortcutsStayWithinTheRange) {
  settings.setMidiShortcut("PitchUpOneOctave", noteOn(60));
  settings.setMidiShortcut("PitchDownOneOctave", noteOn(62));
  struct Case {
    double start;
    int note;
    double expected;
    int events;
  };
  // An octave is 12 semitones and the range is -18 to 18. From 6 the shift reaches 18 exactly and
  // is accepted; from 12 it would be 24, so it is refused outright, not cut to 18, and no event is
  // sent.
  const Case cases[] = {{12, 60, 12, 0}, {6, 60, 18, 1}, {-18, 62, -18, 0}, {-6, 62, -18, 1}, {0, 60, 12, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " + note " << c.note);
    document.inputPitchShift = c.start;
    // A new counter for each case, so it holds only that case's events.
    EventCounter<InputAdjustmentChangedEvent> events(document.id());
    sendMidi({noteOn(c.note)});
    tick();
    EXPECT_EQ(document.inputPitchShift, c.expected);
    EXPECT_EQ(events.count, c.events);
  }
}

// Controller 20 is bound to waypoint 2 and is also the "next" shortcut. The binding acts first and
// selects 2, then "next" moves to 3, whose position (1.5, 0.75) becomes the glide target.
TEST_F(ShortcutDispatchTest, AWaypointBindingThatIsAlsoNextSelectsItThenMovesOn) {
  for (int n = 1; n <= 3; ++n)
    document.mapState.adoptWaypointSilently(waypoint(n, 0.5 * n, 0.25 * n, n == 2 ? controller(20, 5) : noteOn(n)));
  settings.setMidiShortcut("WaypointNext", controller(20, 5));
  std::vector<int> selectedOrder;
  struct SelectionOrder final : ModelListener {
    explicit SelectionOrder(ShortcutDispatchTest& t) : test(t) {}
    ~SelectionOrder() = default;
    void handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) override {
      // An event without an index names no waypoint. Those that do also arrive for waypoints
      // losing the selection, so the flag is checked before the number is recorded.
      if (dynamic_cast<const WaypointSelectionChangedEvent*>(&event) == nullptr || path.indices.empty()) return;
      const auto& w = test.document.mapState.waypoints()[static_cast<std::size_t>(path.indices[0])];
      if (w->selected) order.push_back(w->number);
    }
    ShortcutDispatchTest& test;
    std::vector<int> order;
  } selections(*this);

  sendMidi({controller(20, 5)});
  tick();
  EXPECT_EQ(selections.order, (std::vector<int>{2, 3}));
  EXPECT_EQ(selectedIndex(), 2);
  EXPECT_EQ(services->glide().targetX(), 1.5);
  EXPECT_EQ(services->glide().targetY(), 0.75);
}

TEST_F(ShortcutDispatchTest, RestartPicksTheFirstWaypointInTheOrder) {
  settings.setMidiShortcut("WaypointRestart", noteOn(70));
  struct Case {
    std::vector<int> numbers;
    int expectedIndex;  // -1: nothing selected
  };
  // The lowest valid number wins, and the first one among equals: 3, 1, 1, 70000 gives index 1.
  // Numbers of -1, 0 and 70000 are passed over, so a list holding nothing else selects nothing.
  const Case cases[] = {{{3, 1, 1, 70000}, 1}, {{-1, 0, 2}, 2}, {{}, -1}, {{-1, 0, 70000}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "waypoints " << c.numbers.size());
    while (!document.mapState.waypoints().empty()) document.mapState.removeWaypoint(0);
    // Adopting keeps the odd numbers as they are; renumbering would remove the very cases under
    // test.
    adoptWaypoints(c.numbers);
    const double targetBefore = services->glide().targetX();
    sendMidi({noteOn(70)});
    tick();
    EXPECT_EQ(selectedIndex(), c.expectedIndex);
    if (c.expectedIndex >= 0) {
      // The glide takes its first step in the same tick that handled the message.
      EXPECT_EQ(services->glide().step(), 1);
      EXPECT_EQ(services->glide().targetX(), 0.1 * (c.expectedIndex + 1));
    } else {
      EXPECT_EQ(services->glide().targetX(), targetBefore);
    }
  }
}

TEST_F(ShortcutDispatchTest, OnlyTheFirstMatchingActionRuns) {
  adoptWaypoints({1, 2, 3});
  document.inputPitchShift = 0;
  // The same message for two actions: "WaypointPrev" comes first in the table.
  settings.setMidiShortcut("WaypointPrev", noteOn(64));
  settings.setMidiShortcut("PitchUpOneOctave", noteOn(64));
  sendMidi({noteOn(64)});
  tick();
  // With nothing selected, "previous" lands on the first waypoint.
  EXPECT_EQ(selectedIndex(), 0);
  EXPECT_EQ(document.inputPitchShift, 0.0);
}

TEST_F(ShortcutDispatchTest, MessagesWithoutADescriptionTriggerNothing) {
  adoptWaypoints({1, 2});
  document.inputPitchShift = 0;
  const juce::uint8 programChange[] = {0xC0, 0x05};
  // A note-on status with a key but no velocity byte.
  const juce::uint8 shortNote[] = {0x90, 0x3C};
  const juce::MidiMessage silent[] = {juce::MidiMessage(), juce::MidiMessage(programChange, 2),
                                      juce::MidiMessage(shortNote, 2)};
  // Unbound shortcuts (F0 F7) and waypoint bindings describe as "" too.
  for (const auto& message : silent) {
    SCOPED_TRACE(juce::String::toHexString(message.getRawData(), message.getRawDataSize()).toStdString());
    ASSERT_EQ(describeMidiEvent(message), "");
    // No shortcut is stored, so its description is empty as well. If two empty descriptions
    // matched, such a message would fire every unbound action.
    EXPECT_FALSE(MidiShortcutMatch(settings, message)("WaypointNext"));
    sendMidi({message});
    tick();
    EXPECT_EQ(selectedIndex(), -1);
    EXPECT_EQ(document.inputPitchShift, 0.0);
  }
}

TEST_F(ShortcutDispatchTest, WhileCapturingEveryMessageGoesToTheHookAndNothingFires) {
  adoptWaypoints({1, 2});
  settings.setMidiShortcut("WaypointNext", noteOn(60));
  std::vector<juce::String> captured;
  services->midiLearnHook().install([&](const juce::MidiMessage& m) { captured.push_back(describeMidiEvent(m)); });
  sendMidi({noteOn(60), controller(7, 1), noteOn(61)});
  tick();
  // All three messages arrive in order, including the note that is bound to "next".
  EXPECT_EQ(captured, (std::vector<juce::String>{"Note On C4", describeMidiEvent(controller(7, 1)), "Note On C#4"}));
  EXPECT_EQ(selectedIndex(), -1);
  // With the hook cleared the same note acts as a shortcut again: the capture stays at three
  // entries and the first waypoint is selected.
  services->midiLearnHook().clear();
  sendMidi({noteOn(60)});
  tick();
  EXPECT_EQ(captured.size(), 3u);
  EXPECT_EQ(selectedIndex(), 0);
}

TEST_F(ShortcutDispatchTest, NonRealtimeKeepsMessagesUntilRealtimeResumes) {
  adoptWaypoints({1, 2, 3});
  settings.setMidiShortcut("WaypointNext", noteOn(60));
  settings.setMidiShortcut("WaypointPrev", noteOn(61));
  sendMidi({noteOn(60), noteOn(60), noteOn(61), noteOn(60)});
  ServiceTick offline;
  offline.nonRealtime = true;
  // Ticks outside realtime leave the queue alone, so all four messages are still there after five
  // of them.
  tick(5, offline);
  EXPECT_EQ(selectedIndex(), -1);
  EXPECT_EQ(services->midiQueue().size(), 4);
  tick();
  // 1, 2, back to 1, then 2: handled in arrival order.
  EXPECT_EQ(selectedIndex(), 1);
  EXPECT_EQ(services->midiQueue().size(), 0);
}

TEST_F(ShortcutDispatchTest, AFullQueueDropsAndReportsOnce) {
  adoptWaypoints({1, 2});
  settings.setMidiShortcut("WaypointNext", noteOn(60));
  const int capacity = services->midiQueue().capacity();
  ASSERT_EQ(capacity, 1024);
  // 1034 messages against 1024 places: every place is usable and the last 10 are dropped.
  std::vector<juce::MidiMessage> flood(static_cast<std::size_t>(capacity + 10), noteOn(60));
  sendMidi(flood);
  EXPECT_EQ(services->midiQueue().droppedWhenFull(), 10u);
  testing::internal::CaptureStderr();
  tick();
  // Overflows a second time after the first report, yet only one line may be printed in total. The
  // first press selects index 0 and the next index 1, alternating from there, so press 2048 leaves
  // index 1.
  sendMidi(flood);
  tick();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  // 2 x 1024 "next" presses over two waypoints end where they began.
  EXPECT_EQ(selectedIndex(), 1);
}

TEST_F(ShortcutDispatchTest, LongSystemExclusiveMessagesAreDroppedOnArrival) {
  // The start and end bytes are added to the payload: 40 becomes 42 and is too long, 30 becomes 32
  // and still fits.
  std::vector<juce::uint8> bytes(40, 0x01);
  const juce::MidiMessage longSysex =
      juce::MidiMessage::createSysExMessage(bytes.data(), static_cast<int>(bytes.size()));
  std::vector<juce::uint8> shortBytes(30, 0x02);
  const juce::MidiMessage shortSysex = juce::MidiMessage::createSysExMessage(shortBytes.data(), 30);
  ASSERT_EQ(shortSysex.getRawDataSize(), 32);
  sendMidi({longSysex, shortSysex});
  EXPECT_EQ(services->midiQueue().size(), 1);
  EXPECT_EQ(services->midiQueue().droppedTooLong(), 1u);
  juce::MidiMessage popped;
  ASSERT_TRUE(services->midiQueue().pop(popped));
  // Comparing the bytes shows that a message of 32 bytes passes through the queue whole and that
  // the long one left nothing behind.
  EXPECT_EQ(juce::MemoryBlock(popped.getRawData(), 32), juce::MemoryBlock(shortSysex.getRawData(), 32));
}

}  // namespace
}  // namespace morvanta::test
