// The message, name-entry and shortcut dialogs in a real window (under Xvfb
// in CI): keys and clicks arrive through the window's peer.

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "processor/MidiBinding.h"
#include "processor/MidiLearnHook.h"
#include "support/JuceAssertionGuard.h"
#include "support/PeerHost.h"
#include "ui/editor/KeyShortcutDialog.h"
#include "ui/editor/MessageDialogs.h"
#include "ui/editor/MidiShortcutDialog.h"
#include "ui/editor/TextInputDialog.h"

namespace morvanta {
namespace {

using test::PeerHost;

using test::escapeKey;
using test::returnKey;

// Each test gets a fresh host window and an empty result. The guard is declared before the host,
// so it is constructed first and destroyed last and therefore spans the host's whole life.
class DialogTest : public testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test sends keys to a
  // window that never appeared.
  void SetUp() override { ASSERT_TRUE(host_.shown()); }

  // Waits until the dialog has gone (deleted when dismissed).
  bool closed() {
    // The tests show one dialog at a time, so a host without children means that dialog is gone.
    // Pointers and references into the dialog must not be used after this returns true.
    return test::pumpUntil([this] { return host_.getNumChildComponents() == 0; });
  }

  const test::JuceAssertionGuard noAssertions_;
  PeerHost host_;
  // Empty until a callback runs, which keeps "no answer yet" apart from the valid answer 0.
  std::optional<int> result_;
};

// With a single button Return gives 0, unlike the question dialog, where the first button gives 1.
// A caller can't read 0 as "cancelled" without knowing which dialog it showed.
TEST_F(DialogTest, AMessageHasOneButtonThatAnswersReturnWithZero) {
  auto shown = showMessageDialog(warningIconKind, "Import failed", "Failed to open the audio file.", {}, host_,
                                 [this](int r) { result_ = r; });
  auto* dialog = host_.waitForChild<ModalOverlay>();
  ASSERT_NE(dialog, nullptr);
  // The handle returned to the caller and the child found in the host must be the same object.
  EXPECT_EQ(dialog, shown.getComponent());
  EXPECT_EQ(dialog->getIconKind(), warningIconKind);
  ASSERT_EQ(dialog->buttons().size(), 1u);
  EXPECT_EQ(dialog->buttons()[0]->getButtonText(), "OK");
  EXPECT_EQ(dialog->getBounds().getCentre(), host_.getLocalBounds().getCentre());
  // The argument true also accepts focus held by a child, so the check passes whether the overlay
  // or its button has it.
  EXPECT_TRUE(dialog->hasKeyboardFocus(true));
  EXPECT_FALSE(host_.pressKey(juce::KeyPress('x'))) << "other keys pass on";
  EXPECT_TRUE(host_.pressKey(returnKey));
  ASSERT_TRUE(closed());
  // An empty optional never equals 0, so this also proves that the callback ran.
  EXPECT_EQ(result_, 0);

  // A button of its own, and no callback at all.
  showMessageDialog(warningIconKind, "Import failed", "Try again.", "Understood", host_, {});
  dialog = host_.waitForChild<ModalOverlay>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->buttons()[0]->getButtonText(), "Understood");
  // With no callback passed, the dialog's disappearance is the only effect left to check.
  host_.click(*dialog->buttons()[0]);
  EXPECT_TRUE(closed());
}

// Keys and clicks must lead to the same two results. Button 0 is OK and button 1 is Cancel, and
// the click cases rely on that order.
TEST_F(DialogTest, AQuestionAnswersOneForOkAndZeroForCancel) {
  const struct {
    const char* how;
    std::function<void(ModalOverlay&)> answer;
    int result;
  } cases[] = {
      {"Return", [&](ModalOverlay&) { EXPECT_TRUE(host_.pressKey(returnKey)); }, 1},
      {"Escape", [&](ModalOverlay&) { EXPECT_TRUE(host_.pressKey(escapeKey)); }, 0},
      {"click OK", [&](ModalOverlay& d) { host_.click(*d.buttons()[0]); }, 1},
      {"click Cancel", [&](ModalOverlay& d) { host_.click(*d.buttons()[1]); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Clears the previous case's answer, so the check at the end of the loop can only be met by
    // this dialog's own callback.
    result_.reset();
    showOkCancelDialog("Update Available", "Download update?", "Yes", {}, host_, [this](int r) { result_ = r; });
    auto* dialog = host_.waitForChild<ModalOverlay>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getIconKind(), infoIconKind);
    ASSERT_EQ(dialog->buttons().size(), 2u);
    EXPECT_EQ(dialog->buttons()[0]->getButtonText(), "Yes");
    EXPECT_EQ(dialog->buttons()[1]->getButtonText(), "Cancel");
    // Answering dismisses the dialog, so the pointer is not used after this call.
    c.answer(*dialog);
    ASSERT_TRUE(closed());
    EXPECT_EQ(result_, c.result);
  }
}

// An empty or short text keeps both buttons at 100. The 33-character text gets 150 for OK, and
// Cancel shrinks to 75, so the pair grows from 200 to 225 rather than by the full 50.
TEST_F(DialogTest, AWideOkTextWidensItsButton) {
  const struct {
    const char* ok;
    int okWidth;
    int cancelWidth;
  } cases[] = {{"", 100, 100}, {"Yes", 100, 100}, {"Download and replace the old file", 150, 75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ok);
    showOkCancelDialog("Title", "Message", c.ok, {}, host_, {});
    auto* dialog = host_.waitForChild<ModalOverlay>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->buttons()[0]->getWidth(), c.okWidth);
    EXPECT_EQ(dialog->buttons()[1]->getWidth(), c.cancelWidth);
    // Each dialog is dismissed and waited for before the next is shown, otherwise the next lookup
    // could find the old one.
    host_.pressKey(escapeKey);
    ASSERT_TRUE(closed());
  }
}

// OK follows the field's content: disabled while it is empty, enabled once it has text. Only
// accepting the dialog runs the callback, and it receives the text as edited at that moment.
TEST_F(DialogTest, NameEntryNeedsANameBeforeOk) {
  std::optional<juce::String> name;
  auto shown = showTextInputDialog(host_, "Rename Voice", "Enter a new name.", "Name", {},
                                   [&](const juce::String& text) { name = text; });
  ASSERT_NE(host_.waitForChild<TextInputDialog>(), nullptr);
  ASSERT_NE(shown, nullptr);
  // The field belongs to the dialog, so this reference is valid only until the dialog closes.
  auto& field = shown->field();
  EXPECT_TRUE(field.hasKeyboardFocus(false)) << "typing goes straight into the field";
  // The title is item 0 and the message item 1, so the label for the field comes third.
  EXPECT_EQ(shown->items()[2].kind, ModalOverlay::ItemKind::fieldLabel);
  EXPECT_EQ(shown->items()[2].text, "Name");
  EXPECT_FALSE(shown->okButton().isEnabled());
  host_.pressKey(returnKey);
  EXPECT_NE(host_.topChild<TextInputDialog>(), nullptr) << "Return does nothing while the name is empty";

  // The third argument is the text character, which a TextEditor inserts; a key code alone would
  // type nothing. The letters are plain ASCII, so holding them in a char loses nothing.
  for (const char c : juce::String("Alto")) host_.pressKey(juce::KeyPress(c, 0, static_cast<juce::juce_wchar>(c)));
  EXPECT_EQ(field.getText(), "Alto");
  EXPECT_TRUE(shown->okButton().isEnabled());
  // Turns "Alto" into "Alt", so the callback's value must come from the field's current text and
  // not from the keys typed.
  host_.pressKey(juce::KeyPress(juce::KeyPress::backspaceKey));
  EXPECT_EQ(field.getText(), "Alt");
  EXPECT_TRUE(host_.pressKey(returnKey));
  ASSERT_TRUE(closed());
  EXPECT_EQ(name, juce::String("Alt"));

  // Escape from inside the field cancels; onDone does not run.
  name.reset();
  // The initial text "Evening" is not empty, so OK is enabled without any typing. Escape must then
  // still discard it.
  shown = showTextInputDialog(host_, "Rename Preset", {}, "Name", "Evening", [&](const juce::String& t) { name = t; });
  ASSERT_NE(host_.waitForChild<TextInputDialog>(), nullptr);
  EXPECT_EQ(shown->field().getText(), "Evening");
  EXPECT_TRUE(shown->okButton().isEnabled());
  EXPECT_TRUE(host_.pressKey(escapeKey));
  ASSERT_TRUE(closed());
  EXPECT_FALSE(name.has_value());
}

// Space and Delete are refused and left to others, while Return and Escape answer the dialog
// instead of being captured. Backspace and Tab, which often have a meaning of their own in a
// dialog, are captured like any other key.
TEST_F(DialogTest, TheKeyDialogCapturesEveryKeyButTheFourItLeavesAlone) {
  std::optional<juce::KeyPress> assigned;
  auto shown = KeyShortcutDialog::show(host_, "Assign a key shortcut for the action.", {},
                                       [&](const juce::KeyPress& key) { assigned = key; });
  ASSERT_NE(host_.waitForChild<KeyShortcutDialog>(), nullptr);
  EXPECT_EQ(shown->items()[0].text, "Assign key shortcut");
  EXPECT_EQ(shown->items()[1].text, "Assign a key shortcut for the action.");
  EXPECT_EQ(shown->statusText(), "Press a key to assign a shortcut.");

  const struct {
    juce::KeyPress key;
    bool captured;
  } keys[] = {
      {juce::KeyPress(juce::KeyPress::F5Key), true},
      {juce::KeyPress(juce::KeyPress::backspaceKey), true},
      {juce::KeyPress(juce::KeyPress::tabKey), true},
      {juce::KeyPress('k', juce::ModifierKeys::ctrlModifier, 0), true},
      {juce::KeyPress(juce::KeyPress::spaceKey), false},
      {juce::KeyPress(juce::KeyPress::deleteKey), false},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key.getTextDescription());
    // A refused key must leave the earlier one in place, so the expected value is what was held
    // before the press. After Space, for example, Ctrl+K is still held.
    const auto before = shown->heldKey();
    EXPECT_EQ(host_.pressKey(k.key), k.captured);
    EXPECT_EQ(shown->heldKey(), k.captured ? k.key : before);
  }
  // The last two keys in the table are refused, so the fourth one, Ctrl+K, is what remains.
  EXPECT_EQ(shown->heldKey(), juce::KeyPress('k', juce::ModifierKeys::ctrlModifier, 0));
  EXPECT_EQ(shown->statusText(), "Currently assigned to: " + shown->heldKey().getTextDescription() +
                                     "\nPress a key to change the assignment.");
  // A later key replaces the held one, so Return hands over F5 and not Ctrl+K.
  host_.pressKey(juce::KeyPress(juce::KeyPress::F5Key));
  EXPECT_TRUE(host_.pressKey(returnKey));
  ASSERT_TRUE(closed());
  ASSERT_TRUE(assigned.has_value());
  EXPECT_EQ(assigned->getTextDescription(), "F5");

  // Escape assigns nothing; OK without a key press keeps the initial key.
  assigned.reset();
  KeyShortcutDialog::show(host_, "m", juce::KeyPress('q'), [&](const juce::KeyPress& key) { assigned = key; });
  ASSERT_NE(host_.waitForChild<KeyShortcutDialog>(), nullptr);
  // F7 is captured first, so Escape has something to discard; the callback must still not run.
  host_.pressKey(juce::KeyPress(juce::KeyPress::F7Key));
  host_.pressKey(escapeKey);
  ASSERT_TRUE(closed());
  EXPECT_FALSE(assigned.has_value());
  // No key is pressed before Return here, so the callback must receive the initial key itself.
  shown = KeyShortcutDialog::show(host_, "m", juce::KeyPress('q'), [&](const juce::KeyPress& key) { assigned = key; });
  ASSERT_NE(host_.waitForChild<KeyShortcutDialog>(), nullptr);
  // The key's description is in upper case, so 'q' is shown as Q.
  EXPECT_EQ(shown->statusText(), "Currently assigned to: Q\nPress a key to change the assignment.");
  host_.pressKey(returnKey);
  ASSERT_TRUE(closed());
  EXPECT_EQ(assigned, juce::KeyPress('q'));
}

// The hook is active exactly while a dialog is open. Events reach the dialog through it, the
// latest bindable one is held, and Return passes that one to the callback.
TEST_F(DialogTest, TheMidiDialogListensThroughTheHookWhileItIsOpen) {
  // Lives on the test's stack and serves both dialogs in turn, so each dialog is closed before the
  // test ends.
  MidiLearnHook hook;
  std::optional<juce::MidiMessage> assigned;
  auto done = [&](const juce::MidiMessage& m) { assigned = m; };
  auto shown = MidiShortcutDialog::show(host_, hook, "Assign a MIDI event for the action.", {}, done);
  ASSERT_NE(host_.waitForChild<MidiShortcutDialog>(), nullptr);
  EXPECT_EQ(shown->items()[0].text, "Assign MIDI shortcut");
  EXPECT_TRUE(hook.isActive());
  EXPECT_EQ(shown->statusText(), "Send a MIDI event to assign a shortcut.");

  // From the thread the MIDI arrives on: a note-off cannot be bound and is
  // ignored; the note-on is held.
  std::thread midi([&] {
    hook.deliver(juce::MidiMessage::noteOff(1, 60));
    hook.deliver(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(90)));
  });
  // After the join both deliveries have returned. The status text is then polled while messages
  // are pumped, because the change need not be visible at once.
  midi.join();
  ASSERT_TRUE(test::pumpUntil([&] { return shown->statusText().contains("Note On C4"); }));
  EXPECT_EQ(shown->statusText(), "Currently assigned to: Note On C4\nSend a MIDI event to change the assignment.");
  // A note-off must not replace the held note-on either; the binding compared below is still note
  // 60.
  hook.deliver(juce::MidiMessage::noteOff(1, 62));
  host_.pressKey(returnKey);
  ASSERT_TRUE(closed());
  EXPECT_FALSE(hook.isActive()) << "closing switches the hook off";
  ASSERT_TRUE(assigned.has_value());
  // Both messages go through the same encoding, so the comparison covers what a binding stores and
  // not the message objects themselves.
  EXPECT_EQ(encodeMidiBinding(*assigned),
            encodeMidiBinding(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(90))));

  // Cancel: nothing assigned, hook off; a stored event is shown at the start.
  assigned.reset();
  const auto controller = juce::MidiMessage::controllerEvent(1, 7, 100);
  shown = MidiShortcutDialog::show(host_, hook, "m", controller, done);
  ASSERT_NE(host_.waitForChild<MidiShortcutDialog>(), nullptr);
  // The description comes from the same function the test expects the dialog to agree with, so
  // only the surrounding sentence is fixed here.
  EXPECT_EQ(shown->statusText(), "Currently assigned to: " + describeMidiEvent(controller) +
                                     "\nSend a MIDI event to change the assignment.");
  // Arrives while the dialog still listens, so Escape has to drop a received event and not merely
  // close an untouched dialog.
  hook.deliver(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(90)));
  host_.pressKey(escapeKey);
  ASSERT_TRUE(closed());
  EXPECT_FALSE(hook.isActive());
  EXPECT_FALSE(assigned.has_value());
  hook.deliver(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(90)));  // nobody listens: nothing happens
}

}  // namespace
}  // namespace morvanta
