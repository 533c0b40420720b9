// The settings panel in a real window (under Xvfb in CI), on the fake audio
// device type and a settings store in a temporary folder: every row is
// driven through the window's peer (clicks, and arrow keys on the lists),
// and the store and the saved file are read back.

#include <gtest/gtest.h>

#include <set>

#include "app/AppFolders.h"
#include "app/ApplicationSettings.h"
#include "app/FakeAudioHost.h"
#include "app/settings/AudioDevicePanel.h"
#include "app/settings/SettingRow.h"
#include "app/settings/SettingsWindow.h"
#include "app/settings/ShortcutSettingsRow.h"
#include "processor/MidiBinding.h"
#include "support/JuceAssertionGuard.h"
#include "support/PeerHost.h"
#include "support/RecordingListener.h"
#include "support/TempFolder.h"
#include "ui/editor/KeyShortcutDialog.h"
#include "ui/editor/MidiShortcutDialog.h"

namespace morvanta {
namespace {

using test::TempFolder;

using test::escapeKey;
using test::returnKey;

// Keeps the order of the list, so a position in the result is also an item index of the box.
juce::StringArray itemTexts(const juce::ComboBox& list) {
  juce::StringArray texts;
  for (int i = 0; i < list.getNumItems(); ++i) texts.add(list.getItemText(i));
  return texts;
}

// Holds a shown window, a settings store and a fake audio side for one test. A test opens the
// panel, works it through host_, then reads the store with stored() or closes the panel and reads
// the saved file.
class SettingsWindowTest : public testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests need not check the window
  // or the fake device again.
  void SetUp() override {
    ASSERT_TRUE(host_.shown());
    ASSERT_TRUE(audio_.initialised());
  }
  // Runs after a failed ASSERT in the test body too, and while the members still exist.
  void TearDown() override {
    // The language is process-wide in JUCE: back to English.
    settings_.setInterfaceLanguage("en-us");
  }

  // The panel is looked for after show() by waiting for it among the host's children. The
  // reference is good only until the panel closes; afterwards use stored() or settingsFile().
  SettingsWindow& open(SettingsWindowOptions options = {}) {
    SettingsWindow::show(host_, settings_, &audio_, std::move(options));
    auto* window = host_.waitForChild<SettingsWindow>();
    EXPECT_NE(window, nullptr);
    return *window;
  }

  // Picks the entry `text` of `list` with the arrow keys, as a user does.
  void choose(juce::ComboBox& list, const juce::String& text) {
    // indexOf() gives -1 for a text that is not there, and the message then lists what the box
    // does offer.
    const int target = itemTexts(list).indexOf(text);
    ASSERT_GE(target, 0) << text << " is not in " << itemTexts(list).joinIntoString(", ");
    list.grabKeyboardFocus();
    // Each press moves one entry towards the target, and every entry on the way is selected in
    // turn. With nothing selected the index is -1, so reaching entry 1 takes two presses and
    // passes entry 0. The bound of 20 makes a list that ignores the keys end in the failed check
    // below instead of a loop without end.
    for (int guard = 0; guard < 20 && list.getSelectedItemIndex() != target; ++guard)
      host_.pressKey(
          juce::KeyPress(list.getSelectedItemIndex() < target ? juce::KeyPress::downKey : juce::KeyPress::upKey));
    // A ComboBox can tell its listeners through a posted message, so the queue is emptied before a
    // test looks at the store.
    test::drainMessageQueue();
    EXPECT_EQ(list.getText(), text);
  }

  // Reads the tree in memory, not the file. A section or key that is missing gives "", so tests
  // that must tell absent from empty use hasProperty().
  juce::String stored(const char* section, const char* key) {
    return settings_.tree().getChildWithName(section).getProperty(key).toString();
  }

  // Closes the panel with Escape and answers the saved file's root.
  std::unique_ptr<juce::XmlElement> closeAndRead() {
    host_.pressKey(escapeKey);
    // Saving belongs to closing, so the file is read only after the panel has gone from the host.
    EXPECT_TRUE(test::pumpUntil([this] { return host_.topChild<SettingsWindow>() == nullptr; }));
    // Null when the file is missing or cannot be parsed; callers check this before they use the
    // root.
    return juce::parseXML(settingsFile());
  }

  juce::File settingsFile() const { return temp_ / "config/settings.xml"; }

  // A picture of the whole screen, kept as an artefact; the panel's part of it
  // must show more than the backdrop.
  void screenshot(const juce::String& name, const juce::Component& panel) {
    // Let the window system and JUCE's repaint timer draw the panel.
    test::pumpUntil([] { return false; }, 700);
    const auto folder = juce::File(MORVANTA_ARTIFACTS_DIR);
    folder.createDirectory();
    juce::ChildProcess import;
    // A failed ASSERT leaves only this function, and the calling test goes on.
    ASSERT_TRUE(import.start(
        juce::StringArray{MORVANTA_IMPORT, "-window", "root", folder.getChildFile(name).getFullPathName()}));
    import.waitForProcessToFinish(30000);
    // Read back from the file, so the check is about what the screen showed and not about what the
    // component would paint.
    const auto image = juce::ImageFileFormat::loadFrom(folder.getChildFile(name));
    ASSERT_TRUE(image.isValid());
    // The picture covers the whole screen, so screen coordinates can be used as pixel positions.
    const auto area = panel.getScreenBounds();
    // A set keeps each colour once. Looking at every third pixel in both directions reads about a
    // ninth of the area, which is enough to find the many shades that text with smooth edges
    // brings; a plain backdrop has few.
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); y += 3)
      for (int x = area.getX(); x < area.getRight(); x += 3) colours.insert(image.getPixelAt(x, y).getARGB());
    EXPECT_GT(colours.size(), 50u) << "the panel was drawn";
  }

  // The order of these members matters. The guard comes first and is destroyed last, so it covers
  // the building and the end of all the others.
  const test::JuceAssertionGuard noAssertions_;
  TempFolder temp_;
  // Takes its path from temp_, which must already exist. The real translations folder is given
  // because one test switches the language.
  ApplicationSettings settings_{settingsFile(), getTranslationsFolder()};
  test::FakeAudioHost audio_;
  // Declared last and so destroyed first: a panel still open at the end of a test goes before the
  // settings and the audio side it was given.
  test::PeerHost host_{860, 560};
};

TEST_F(SettingsWindowTest, TheGeneralRowsWriteTheStoreAndClosingSavesIt) {
  auto& window = open();
  EXPECT_EQ(window.getWidth(), 540);
  EXPECT_EQ(window.items()[0].text, "Settings");
  EXPECT_EQ(window.aboutButton().getTooltip(), "About");
  EXPECT_EQ(window.closeButton().getTooltip(), "Close");
  EXPECT_EQ(window.aboutButton().getHeight(), 24);
  EXPECT_LT(window.closeButton().getBottom(), window.getHeaderHeight()) << "in the header";
  EXPECT_EQ(window.checkUpdatesToggle().getButtonText(), "Check for Updates on Startup");
  EXPECT_EQ(window.tooltipsToggle().getButtonText(), "Show Tooltips");
  // Nothing was stored before, so this is the default: on.
  EXPECT_TRUE(window.checkUpdatesToggle().getToggleState());
  screenshot("settings-en-us.png", window);

  // This toggle is clicked twice and the next one once, so the saved file must hold one value of
  // each kind. Coming back to the default still stores "1" and does not remove the key.
  host_.click(window.checkUpdatesToggle());
  EXPECT_EQ(stored("General", "checkUpdates"), "0");
  host_.click(window.checkUpdatesToggle());
  EXPECT_EQ(stored("General", "checkUpdates"), "1");
  host_.click(window.tooltipsToggle());
  EXPECT_EQ(stored("General", "tooltips"), "0");
  // The clicks have changed the store in memory only; the file appears with closeAndRead() below.
  EXPECT_FALSE(settingsFile().exists()) << "saved when the panel closes";

  const auto file = closeAndRead();
  ASSERT_NE(file, nullptr);
  const auto* general = file->getChildByName("General");
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->getStringAttribute("checkUpdates"), "1");
  EXPECT_EQ(general->getStringAttribute("tooltips"), "0");
}

TEST_F(SettingsWindowTest, ChoosingALanguageTranslatesThePanelInPlace) {
  // Made before the panel opens, so it would also record a language event caused by opening alone.
  test::RecordingListener events(settings_.id());
  // A plain char string given to juce::String is expected to be ASCII, so the UTF-8 bytes are
  // marked as such.
  const juce::String japaneseName(juce::CharPointer_UTF8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"));
  auto& window = open();
  EXPECT_EQ(itemTexts(window.languageList()),
            juce::StringArray(juce::Array<juce::String>{
                "English", japaneseName, juce::String(juce::CharPointer_UTF8("\xe4\xb8\xad\xe6\x96\x87"))}));
  EXPECT_EQ(window.languageList().getText(), "English");
  // The entry lies directly below "English", so one key press reaches it and the trace must hold
  // exactly one event.
  choose(window.languageList(), japaneseName);
  EXPECT_EQ(stored("General", "interfaceLanguage"), "ja-jp");
  EXPECT_EQ(events.trace(), "InterfaceLanguageChanged");

  // The expected texts come from the same file the application uses, so a reworded translation
  // does not break the test.
  const juce::LocalisedStrings japanese(getTranslationsFolder().getChildFile("ja-jp.txt"), false);
  EXPECT_EQ(window.items()[0].text, japanese.translate("Settings"));
  // translate() gives the text back unchanged when it has no entry, so the comparison above would
  // also pass with an empty translation file. This line rules that out.
  EXPECT_NE(window.items()[0].text, "Settings");
  EXPECT_EQ(window.checkUpdatesToggle().getButtonText(), japanese.translate("Check for Updates on Startup"));
  EXPECT_EQ(window.languageRow().labelText(), japanese.translate("Language"));
  EXPECT_EQ(window.stereoChannelRow().labelText(), japanese.translate("When the input is stereo"));
  EXPECT_EQ(window.shortcutTable().rows()[0]->titleText(), japanese.translate("Go to the Next Waypoint"));
  EXPECT_EQ(window.closeButton().getTooltip(), japanese.translate("Close"));

  // The font draws every character of the Japanese texts (no missing-glyph boxes).
  const auto typeface = juce::Font(16.0f).getTypefacePtr();
  EXPECT_EQ(typeface->getName(), "Noto Sans CJK JP");
  for (const auto& text : {window.items()[0].text, window.checkUpdatesToggle().getButtonText(),
                           window.stereoChannelRow().labelText(), window.shortcutTable().rows()[0]->titleText()}) {
    SCOPED_TRACE(text);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // Spaces are taken out because their glyphs have no outline and would fail the check below.
    typeface->getGlyphPositions(text.removeCharacters(" "), glyphs, offsets);
    EXPECT_EQ(glyphs.size(), text.removeCharacters(" ").length());
    for (const int glyph : glyphs) {
      juce::Path outline;
      EXPECT_TRUE(typeface->getOutlineForGlyph(glyph, outline) && !outline.isEmpty());
    }
  }
  screenshot("settings-ja-jp.png", window);
}

TEST_F(SettingsWindowTest, TheAudioRowsDriveTheDeviceAndStoreItsState) {
  auto& window = open();
  auto* panel = window.audioDevicePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->typeList().getText(), "Fake");
  EXPECT_EQ(itemTexts(panel->outputList()), juce::StringArray({"Fake Device 1", "Fake Device 2"}));
  EXPECT_EQ(panel->rateList().getText(), "48000 Hz");
  // Milliseconds are rounded to the nearest whole number at 48000 Hz: 128 samples are 2.67 ms and
  // shown as 3, 256 are 5.33 and shown as 5.
  EXPECT_EQ(itemTexts(panel->bufferSizeList()), juce::StringArray({"64 samples (1 ms)", "128 samples (3 ms)",
                                                                   "256 samples (5 ms)", "512 samples (11 ms)"}));

  choose(panel->outputList(), "Fake Device 2");
  // Asked for after the choice, because changing the output may put another device object in place
  // of the old one.
  auto* device = audio_.audioDeviceManager().getCurrentAudioDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->getName(), "Fake Device 2");
  EXPECT_TRUE(stored("Audio", "audioSetup").contains("audioOutputDeviceName=\"Fake Device 2\""))
      << stored("Audio", "audioSetup");

  // The counter belongs to the type and not to this test, so only its growth from here on means
  // anything.
  const int opens = test::FakeAudioDeviceType::opens();
  choose(panel->rateList(), "44100 Hz");
  // The pointer from before the restart may no longer be valid, so it is fetched again.
  device = audio_.audioDeviceManager().getCurrentAudioDevice();
  EXPECT_EQ(device->getCurrentSampleRate(), 44100.0);
  EXPECT_GT(test::FakeAudioDeviceType::opens(), opens) << "the device restarted";
  EXPECT_TRUE(stored("Audio", "audioSetup").contains("audioDeviceRate=\"44100")) << stored("Audio", "audioSetup");
  // The texts depend on the rate: 256 / 44100 is 5.8 ms, so the entry that said 5 before now says
  // 6.
  EXPECT_EQ(panel->bufferSizeList().getItemText(2), "256 samples (6 ms)") << "milliseconds at the new rate";

  // At 44100 Hz this is 1.45 ms, still shown as 1, so the text is the same as at the old rate.
  choose(panel->bufferSizeList(), "64 samples (1 ms)");
  EXPECT_EQ(audio_.audioDeviceManager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);
  EXPECT_TRUE(stored("Audio", "audioSetup").contains("audioDeviceBufferSize=\"64\"")) << stored("Audio", "audioSetup");

  choose(window.stereoChannelList(), "Use the right channel");
  EXPECT_EQ(stored("Audio", "stereoInputChannel"), "1");

  const auto file = closeAndRead();
  ASSERT_NE(file, nullptr);
  const auto* audio = file->getChildByName("Audio");
  ASSERT_NE(audio, nullptr);
  // The set-up is XML kept as text inside an attribute of the settings file, so it has to be
  // parsed a second time.
  const auto setup = juce::parseXML(audio->getStringAttribute("audioSetup"));
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->getTagName(), "DEVICESETUP");
  EXPECT_EQ(setup->getStringAttribute("audioOutputDeviceName"), "Fake Device 2");
  EXPECT_EQ(setup->getIntAttribute("audioDeviceBufferSize"), 64);
  EXPECT_EQ(audio->getStringAttribute("stereoInputChannel"), "1");
}

TEST_F(SettingsWindowTest, StoredValuesTheListsDoNotHaveAreShownAsNothingAndKept) {
  // Both values are set before the panel opens, and neither has an entry in its list.
  settings_.getAudioSection().setProperty("stereoInputChannel", 7, nullptr);
  settings_.setMidiDevice("gone-device");
  SettingsWindowOptions options;
  // Replaces the list of real inputs, so the result does not depend on what is plugged into the
  // machine.
  options.listMidiInputs = [] { return juce::Array<juce::MidiDeviceInfo>{juce::MidiDeviceInfo("Keys", "keys-id")}; };
  auto& window = open(options);
  EXPECT_EQ(window.stereoChannelList().getText(), "Use the left channel");
  // Item ids in a ComboBox are never 0; that value means that no entry is selected.
  EXPECT_EQ(window.midiDeviceList().getSelectedId(), 0) << "nothing selected";
  closeAndRead();
  // Opening and closing must not write back what the lists happen to show, or a device that is
  // only unplugged for now would be forgotten.
  EXPECT_EQ(stored("Audio", "stereoInputChannel"), "7");
  EXPECT_EQ(stored("Audio", "midiDevice"), "gone-device");
}

TEST_F(SettingsWindowTest, TheMidiListOffersTheInputsAndOpensTheChosenOne) {
  {
    // The block keeps the first panel's references from being used after it has closed; the second
    // panel needs a different list of inputs.
    SettingsWindowOptions none;
    none.listMidiInputs = [] { return juce::Array<juce::MidiDeviceInfo>{}; };
    auto& window = open(none);
    auto& list = window.midiDeviceList();
    ASSERT_EQ(list.getNumItems(), 1);
    EXPECT_EQ(list.getItemText(0), "No MIDI Devices Found");
    // The entry is only a notice. Being disabled, it cannot be picked and stored as if it were a
    // device.
    EXPECT_FALSE(list.isItemEnabled(list.getItemId(0)));
    EXPECT_EQ(list.getTextWhenNothingSelected(), "No MIDI Devices Found");
    host_.pressKey(escapeKey);
    ASSERT_TRUE(test::pumpUntil([this] { return host_.topChild<SettingsWindow>() == nullptr; }));
    // Showing the panel without a choice must leave the key absent, not empty.
    EXPECT_FALSE(settings_.getAudioSection().hasProperty("midiDevice"));
  }
  SettingsWindowOptions two;
  two.listMidiInputs = [] {
    return juce::Array<juce::MidiDeviceInfo>{juce::MidiDeviceInfo("Keys", "keys-id"),
                                             juce::MidiDeviceInfo("Pads", "pads-id")};
  };
  auto& window = open(two);
  // Nothing is selected at first, so two presses are needed: the first selects "Keys", the second
  // "Pads". That is why the check looks at the last device asked for and not at the whole list.
  choose(window.midiDeviceList(), "Pads");
  // (The arrow keys passed "Keys" on the way.)
  EXPECT_EQ(audio_.opened.strings.getLast(), "pads-id");
  EXPECT_EQ(stored("Audio", "midiDevice"), "pads-id");
}

TEST_F(SettingsWindowTest, TheShortcutTableBindsKeysAndMidiEvents) {
  // Set before the panel opens, because the cells show what is stored at that time. It belongs to
  // the second row, checked below.
  settings_.getShortcutsSection().setProperty("midiWaypointPrev", "3.notbase64", nullptr);
  auto& window = open();
  auto& table = window.shortcutTable();
  EXPECT_EQ(table.columnTitles(), juce::StringArray({"ACTION", "KEYBOARD", "MIDI"}));
  ASSERT_EQ(table.rows().size(), 5u);
  juce::StringArray titles;
  for (const auto& row : table.rows()) titles.add(row->titleText());
  EXPECT_EQ(titles, juce::StringArray({"Go to the Next Waypoint", "Go to the Previous Waypoint",
                                       "Restart from the First Waypoint", "Shift Pitch Up by an Octave",
                                       "Shift Pitch Down by an Octave"}));
  // Refers to a row inside the open panel and is used through both dialogs, so the table must keep
  // its rows while bindings change.
  auto& next = *table.rows()[0];
  EXPECT_EQ(next.actionId(), "WaypointNext");
  EXPECT_EQ(next.midiCell().getButtonText(), "Not Assigned Yet");
  EXPECT_EQ(table.rows()[1]->midiCell().getButtonText(), "Not Assigned Yet") << "a binding that does not decode";

  // Key cell: Escape keeps nothing, F5 then Return binds F5.
  host_.click(next.keyCell());
  auto* keys = host_.waitForChild<KeyShortcutDialog>();
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->items()[1].text, "Assign a key shortcut for the action.");
  // A key is pressed before Escape, so the dialog has something to throw away; Escape alone would
  // prove little.
  host_.pressKey(juce::KeyPress(juce::KeyPress::F5Key));
  host_.pressKey(escapeKey);
  ASSERT_TRUE(test::pumpUntil([this] { return host_.topChild<KeyShortcutDialog>() == nullptr; }));
  EXPECT_FALSE(settings_.getShortcutsSection().hasProperty("keyWaypointNext"));
  EXPECT_NE(host_.topChild<SettingsWindow>(), nullptr) << "Escape closed only the key dialog";
  host_.click(next.keyCell());
  ASSERT_NE(host_.waitForChild<KeyShortcutDialog>(), nullptr);
  // The same key as before, now confirmed with Return: the way of closing the dialog is the only
  // difference between the two rounds.
  host_.pressKey(juce::KeyPress(juce::KeyPress::F5Key));
  host_.pressKey(returnKey);
  ASSERT_TRUE(test::pumpUntil([this] { return host_.topChild<KeyShortcutDialog>() == nullptr; }));
  EXPECT_EQ(stored("Shortcuts", "keyWaypointNext"), "F5");
  EXPECT_EQ(next.keyCell().getButtonText(), "F5");

  // MIDI cell: the processor's hook delivers a note-on.
  host_.click(next.midiCell());
  auto* midi = host_.waitForChild<MidiShortcutDialog>();
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(midi->items()[1].text, "Assign a MIDI event for the action.");
  const auto noteOn = juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100));
  // The test plays the processor's part here. The dialog must be open by now, since it is what
  // listens to the hook.
  audio_.midiLearnHook().deliver(noteOn);
  host_.pressKey(returnKey);
  ASSERT_TRUE(test::pumpUntil([this] { return host_.topChild<MidiShortcutDialog>() == nullptr; }));
  // Note 60 is shown as C4: 60 / 12 - 1 = 4.
  EXPECT_EQ(next.midiCell().getButtonText(), "Note On C4");
  // The expected text comes from the encoder itself, so this checks which event was stored and not
  // the format.
  EXPECT_EQ(stored("Shortcuts", "midiWaypointNext"), encodeMidiBinding(noteOn));
  // Once the dialog has closed, the hook must be free again; otherwise later MIDI events would
  // still be taken as input for a binding.
  EXPECT_FALSE(audio_.midiLearnHook().isActive());
}

TEST_F(SettingsWindowTest, WithoutAnAudioSideThePanelSaysSo) {
  // A null audio side is allowed: the panel then leaves out the device rows and shows a label in
  // their place.
  SettingsWindow::show(host_, settings_, nullptr);
  auto* window = host_.waitForChild<SettingsWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->audioDevicePanel(), nullptr);
  EXPECT_NE(test::findDescendant<juce::Label>(*window, [](juce::Label& l) { return l.getText() == "No audio device"; }),
            nullptr);
  // Learning a MIDI event needs the hook of the audio side, so this cell is disabled; binding a
  // key does not, so the other one stays usable.
  EXPECT_FALSE(window->shortcutTable().rows()[0]->midiCell().isEnabled());
  EXPECT_TRUE(window->shortcutTable().rows()[0]->keyCell().isEnabled());
  // Closes with the button this time, where other tests use Escape. Nothing was changed, yet the
  // file must be there afterwards.
  host_.click(window->closeButton());
  EXPECT_TRUE(test::pumpUntil([this] { return host_.topChild<SettingsWindow>() == nullptr; }));
  EXPECT_TRUE(settingsFile().existsAsFile()) << "closing saved";
}

}  // namespace
}  // namespace morvanta
