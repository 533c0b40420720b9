/*
 * Tests the settings store from the reading of its XML file to the writing of it. Most tests build
 * a store on a file in a temporary folder through makeStore, which also captures what the
 * constructor prints, then change values, save, and build a second store to see what reached the
 * disk. A file that cannot be read as settings is moved aside and the defaults apply; if it cannot
 * be moved, or there is no place to write, the store refuses to save so that nothing is lost. The
 * interface language is process-wide state, so tests that change it reset the mappings at their
 * end.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "app/ApplicationSettings.h"
#include "app/SettingsFileReader.h"
#include "processor/VoiceMapStateNode.h"
#include "support/RecordingListener.h"
#include "support/TempFolder.h"

namespace morvanta {
namespace {

using test::TempFolder;

juce::File shippedTranslations() { return getTranslationsFolder(); }

juce::String textOf(const juce::File& file) { return file.loadFileAsString(); }

// One store on a settings file in a temporary folder, with its standard error.
struct StoreRun {
  // Held by pointer so that a run can be returned and passed on while the store itself stays at
  // one address.
  std::unique_ptr<ApplicationSettings> store;
  juce::String errors;
};

// Just the constructor runs inside the capture, so errors holds the load messages alone. Output
// from later calls such as save() is not in it.
StoreRun makeStore(const juce::File& settingsFile, const juce::File& translations = shippedTranslations()) {
  testing::internal::CaptureStderr();
  auto store = std::make_unique<ApplicationSettings>(settingsFile, translations);
  return {std::move(store), juce::String(testing::internal::GetCapturedStderr())};
}

// Trims first, so the final line break of a message does not count as another line, and one
// message gives a size of 1.
juce::StringArray linesOf(const juce::String& text) { return juce::StringArray::fromLines(text.trim()); }

TEST(ApplicationSettingsTest, WithoutAFileEveryGetterGivesItsDefault) {
  TempFolder temp;
  // The config folder does not exist either, which lets the last check show that neither loading
  // nor a getter creates it.
  auto run = makeStore(temp / "config/settings.xml");
  auto& store = *run.store;
  EXPECT_TRUE(run.errors.isEmpty()) << run.errors;
  EXPECT_TRUE(store.canSave());
  EXPECT_EQ(store.getInterfaceLanguage(), "en-us");
  EXPECT_TRUE(store.getTooltipsEnabled());
  EXPECT_TRUE(store.getCheckUpdates());
  EXPECT_EQ(store.getStereoInputChannel(), 0);
  EXPECT_EQ(store.getWindowX(), -100);
  EXPECT_EQ(store.getWindowY(), -100);
  EXPECT_FALSE(store.getKeyShortcut("WaypointNext").isValid());
  // Two bytes are the empty system-exclusive message F0 F7, which stands for "not assigned"; a key
  // shortcut says the same by being invalid.
  EXPECT_EQ(store.getMidiShortcut("WaypointNext").getRawDataSize(), 2);
  // The audio setup and the saved state have no default value. The property is simply absent, and
  // callers must ask for it with hasProperty.
  EXPECT_FALSE(store.getAudioSection().hasProperty("audioSetup"));
  EXPECT_FALSE(store.getStateSection().hasProperty("savedState"));
  EXPECT_EQ(store.predefinedVoices().sources().size(), 40u);  // the block make_model writes
  EXPECT_FALSE((temp / "config").exists()) << "reading writes nothing";
}

// The first store lives in an inner block and is destroyed before the second is built, so the
// values checked below can only come from the file.
TEST(ApplicationSettingsTest, EveryKeySurvivesAFileRoundTrip) {
  TempFolder temp;
  const auto file = temp / "config/Larkspindle/Morvanta/settings.xml";
  const auto noteOn = juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100));
  const auto key = juce::KeyPress('N', juce::ModifierKeys::ctrlModifier, 0);
  {
    auto run = makeStore(file);
    auto& store = *run.store;
    store.setWindowPosition(120, -30);
    store.setInterfaceLanguage("zh");
    store.getGeneralSection().setProperty("tooltips", false, nullptr);
    store.getGeneralSection().setProperty("checkUpdates", true, nullptr);
    store.getAudioSection().setProperty("stereoInputChannel", 1, nullptr);
    // The value is itself XML with quotes and an ampersand, so it survives only if the writer
    // escapes it and the reader undoes that.
    store.getAudioSection().setProperty("audioSetup", "<DEVICESETUP deviceType=\"JACK\" a=\"&\"/>", nullptr);
    store.getAudioSection().setProperty("midiDevice", "Keys \"A\"", nullptr);
    store.getStateSection().setProperty("savedState", "12.Ab1zq", nullptr);
    store.setKeyShortcut("WaypointNext", key);
    store.setMidiShortcut("WaypointNext", noteOn);
    ASSERT_TRUE(store.save().wasOk());
  }
  const auto text = textOf(file);
  EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
  EXPECT_TRUE(text.contains("\r\n  <General ")) << "two-space indent, CR LF";
  // Once the CR LF pairs are removed, a line feed still present would have been written without
  // its carriage return.
  EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n')) << "every line ends in CR LF";
  // Booleans are written as 0 and 1, two of the forms readSettingBool understands.
  EXPECT_TRUE(text.contains("tooltips=\"0\"") && text.contains("checkUpdates=\"1\"")) << text;

  auto run = makeStore(file);
  auto& store = *run.store;
  EXPECT_TRUE(run.errors.isEmpty()) << run.errors;
  EXPECT_EQ(store.getWindowX(), 120);
  EXPECT_EQ(store.getWindowY(), -30);
  EXPECT_EQ(store.getInterfaceLanguage(), "zh");
  EXPECT_FALSE(store.getTooltipsEnabled());
  EXPECT_TRUE(store.getCheckUpdates());
  EXPECT_EQ(store.getStereoInputChannel(), 1);
  EXPECT_EQ(store.getAudioSection()["audioSetup"].toString(), "<DEVICESETUP deviceType=\"JACK\" a=\"&\"/>");
  EXPECT_EQ(store.getAudioSection()["midiDevice"].toString(), "Keys \"A\"");
  EXPECT_EQ(store.getStateSection()["savedState"].toString(), "12.Ab1zq");
  EXPECT_EQ(store.getKeyShortcut("WaypointNext"), key);
  const auto midi = store.getMidiShortcut("WaypointNext");
  ASSERT_EQ(midi.getRawDataSize(), 3);
  // Note-on, channel 1, note 60, velocity 100 is the three bytes 90 3C 64. They must match
  // exactly, and the time stamp, which is not stored, reads as 0.
  EXPECT_EQ(std::memcmp(midi.getRawData(), noteOn.getRawData(), 3), 0);
  EXPECT_EQ(midi.getTimeStamp(), 0.0);
  // Both stores put the "zh" mappings in place for the whole process. Without the reset, later
  // tests would see translated text.
  juce::LocalisedStrings::setCurrentMappings(nullptr);
}

// The store keeps the whole tree it read and writes it back, so a save must not drop sections,
// nested elements or attributes it has no getter for.
TEST(ApplicationSettingsTest, UnknownSectionsAndKeysAreKept) {
  TempFolder temp;
  const auto file = temp.write("settings.xml", juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                            "<ApplicationSettings>\n"
                                                            "  <Plugins scan=\"yes\"><Path dir=\"/opt\"/></Plugins>\n"
                                                            "  <General windowX=\"5\" future=\"kept\"/>\n"
                                                            "</ApplicationSettings>\n"));
  {
    auto run = makeStore(file);
    EXPECT_EQ(run.store->getWindowX(), 5);
    // Changes a known value in the same section as the unknown "future" attribute, so the save is
    // a real rewrite and not a copy.
    run.store->setWindowPosition(7, 8);
    ASSERT_TRUE(run.store->save().wasOk());
  }
  auto run = makeStore(file);
  auto& tree = run.store->tree();
  EXPECT_EQ(tree.getChildWithName("Plugins")["scan"].toString(), "yes");
  EXPECT_EQ(tree.getChildWithName("Plugins").getChildWithName("Path")["dir"].toString(), "/opt");
  EXPECT_EQ(run.store->getGeneralSection()["future"].toString(), "kept");
  EXPECT_EQ(run.store->getWindowX(), 7);
}

// The name of the root element is not checked: the tree is kept under its own name and the
// sections are looked up inside it.
TEST(ApplicationSettingsTest, ARootOfAnotherNameIsTakenWhole) {
  TempFolder temp;
  const auto file = temp.write("settings.xml", juce::String("<Other><General windowX=\"42\" tooltips=\"0\"/></Other>"));
  auto run = makeStore(file);
  EXPECT_TRUE(run.errors.isEmpty()) << run.errors;
  EXPECT_EQ(run.store->tree().getType().toString(), "Other");
  EXPECT_EQ(run.store->getWindowX(), 42);
  EXPECT_FALSE(run.store->getTooltipsEnabled());
}

// A text counts only if all of it fits the form; otherwise the caller's default comes back. The
// boolean default is true, so "0" and "false" are the rows that show a value being read. For
// integers 2147483647 still fits, while 99999999999 overflows and gives -100, as do a leading
// space, a plus sign, a unit or a hexadecimal prefix.
TEST(ApplicationSettingsTest, StoredValuesAreReadStrictly) {
  const struct {
    const char* text;
    bool asBool;  // with the default true
    int asInt;    // with the default -100
  } cases[] = {
      {"1", true, 1},
      {"0", false, 0},
      {"true", true, -100},
      {"false", false, -100},
      {"yes", true, -100},
      {"abc", true, -100},
      {"2", true, 2},
      {"-7", true, -7},
      {"", true, -100},
      {" 5", true, -100},
      {"5px", true, -100},
      {"+5", true, -100},
      {"2147483647", true, 2147483647},
      {"99999999999", true, -100},
      {"0x10", true, -100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    juce::ValueTree section("General");
    section.setProperty("value", juce::String(c.text), nullptr);
    EXPECT_EQ(readSettingBool(section, "value", true), c.asBool);
    EXPECT_EQ(readSettingInt(section, "value", -100), c.asInt);
  }
  // Properties set in this run hold a real bool or int, not text, so both readers must accept the
  // typed value as well as the string from a file.
  juce::ValueTree section("General");
  section.setProperty("flag", false, nullptr);
  section.setProperty("number", 12, nullptr);
  EXPECT_FALSE(readSettingBool(section, "flag", true)) << "values set in this run keep their type";
  EXPECT_EQ(readSettingInt(section, "number", 0), 12);
  EXPECT_EQ(readSettingInt(section, "absent", 3), 3);
}

// Stored shortcuts are plain text that a user can edit, so a text that does not decode to one
// complete MIDI message or a known key must read as "not assigned".
TEST(ApplicationSettingsTest, ShortcutTextsDecodeStrictly) {
  TempFolder temp;
  auto run = makeStore(temp / "settings.xml");
  auto& store = *run.store;
  // A ValueTree is a handle to shared data, so setting a property on this copy changes what the
  // store reads next, without a save or reload.
  auto shortcuts = store.getShortcutsSection();
  auto encode = [](std::initializer_list<int> bytes) {
    juce::MemoryBlock block;
    // Appends the first byte of the int, which is its low byte on a little-endian machine.
    for (int b : bytes) block.append(&b, 1);
    return block.toBase64Encoding();
  };
  // JUCE's base-64 text begins with the byte count and a dot. "-1." and "999999999.A" therefore
  // claim impossible sizes, while the two encoded failures decode well but are no message: 90 3C
  // lacks the velocity, and 200 is above the data byte limit of 127.
  const struct {
    juce::String text;
    std::vector<int> bytes;  // empty: not assigned (F0 F7)
  } midiCases[] = {
      {encode({0x90, 60, 100}), {0x90, 60, 100}},
      {encode({0xB0, 7, 127}), {0xB0, 7, 127}},
      {encode({0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}), {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}},
      {"not base-64", {}},
      {"-1.", {}},
      {"999999999.A", {}},
      {encode({0x90, 60}), {}},
      {encode({0x90, 200, 100}), {}},
      {"", {}},
  };
  for (const auto& c : midiCases) {
    SCOPED_TRACE(c.text.toStdString());
    shortcuts.setProperty("midiPitchUpOneOctave", c.text, nullptr);
    const auto message = store.getMidiShortcut("PitchUpOneOctave");
    // An empty list in the table means the F0 F7 placeholder is expected, not a message of no
    // bytes.
    const std::vector<int> expected = c.bytes.empty() ? std::vector<int>{0xF0, 0xF7} : c.bytes;
    ASSERT_EQ(message.getRawDataSize(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(message.getRawData()[i], expected[i]);
  }

  // The accepted texts are the ones juce::KeyPress itself produces, so each must come back from
  // getTextDescription, apart from upper and lower case.
  const struct {
    const char* text;
    bool valid;
  } keyCases[] = {{"ctrl + N", true}, {"shift + cursor up", true}, {"A", true}, {"abc", false}, {"#zz", false},
                  {"", false}};
  for (const auto& c : keyCases) {
    SCOPED_TRACE(c.text);
    shortcuts.setProperty("keyWaypointNext", c.text, nullptr);
    const auto key = store.getKeyShortcut("WaypointNext");
    EXPECT_EQ(key.isValid(), c.valid);
    if (c.valid) {
      EXPECT_TRUE(key.getTextDescription().equalsIgnoreCase(c.text));
    }
  }
  // Setting an empty key removes the property instead of storing an empty text.
  store.setKeyShortcut("WaypointNext", {});
  EXPECT_FALSE(shortcuts.hasProperty("keyWaypointNext"));
}

// A change of language does two things: it replaces the process-wide mappings that TRANS uses and
// posts one event to listeners of this store.
TEST(ApplicationSettingsTest, TheInterfaceLanguageLoadsItsFileAndPostsOneEvent) {
  TempFolder temp;
  auto run = makeStore(temp / "settings.xml");
  auto& store = *run.store;
  test::RecordingListener listener(store.id());

  // With no mapping loaded, TRANS gives back its own argument, so this is the English baseline.
  EXPECT_EQ(TRANS("Loading..."), "Loading...");
  store.setInterfaceLanguage("ja-jp");
  EXPECT_EQ(listener.trace(), "InterfaceLanguageChanged");
  EXPECT_EQ(TRANS("Loading..."), juce::String(juce::CharPointer_UTF8("\xe8\xaa\xad\xe3\x81\xbf\xe8\xbe\xbc\xe3\x81\xbf"
                                                                     "\xe4\xb8\xad...")));
  EXPECT_EQ(store.getInterfaceLanguage(), "ja-jp");
  store.setInterfaceLanguage("ja-jp");
  // trace() reports what arrived since the previous call, so the empty text means that the
  // repeated value posted nothing.
  EXPECT_EQ(listener.trace(), "") << "the same value gives no event";

  testing::internal::CaptureStderr();
  // The code is looked up in the list of languages and not joined into a path, so this one is just
  // unknown. The store falls back to "en-us", and since that differs from "ja-jp" an event still
  // follows, with one line on standard error naming the refused code.
  store.setInterfaceLanguage("../../x");
  const auto errors = juce::String(testing::internal::GetCapturedStderr());
  EXPECT_EQ(listener.trace(), "InterfaceLanguageChanged");
  EXPECT_EQ(TRANS("Loading..."), "Loading...") << "an unlisted code gives English";
  EXPECT_EQ(store.getInterfaceLanguage(), "en-us");
  EXPECT_EQ(linesOf(errors).size(), 1) << errors;
  EXPECT_TRUE(errors.contains("../../x"));
  juce::LocalisedStrings::setCurrentMappings(nullptr);
}

// The constructor applies the stored language, so TRANS is translated with no call to
// setInterfaceLanguage.
TEST(ApplicationSettingsTest, AStoredLanguageIsAppliedAtLoad) {
  TempFolder temp;
  const auto file = temp.write("settings.xml", juce::String("<ApplicationSettings><General interfaceLanguage=\"zh\"/>"
                                                            "</ApplicationSettings>"));
  auto run = makeStore(file);
  EXPECT_EQ(TRANS("Loading..."), juce::String(juce::CharPointer_UTF8("\xe6\xad\xa3\xe5\x9c\xa8\xe5\x8a\xa0\xe8\xbd\xbd"
                                                                     "...")));
  juce::LocalisedStrings::setCurrentMappings(nullptr);
}

// The one file kept aside next to the settings file, if there is exactly one.
juce::File keptAside(const juce::File& settingsFile) {
  // The pattern needs a dot after "settings.xml", so the settings file itself never matches.
  // Several matches give the empty file just as none does, and the tests on the result then fail.
  const auto found = settingsFile.getParentDirectory().findChildFiles(juce::File::findFiles, false, "settings.xml.*");
  return found.size() == 1 ? found[0] : juce::File();
}

// Builds well-formed XML, so that depth is the sole ground for refusing it: nested(2) is
// <a><a></a></a>.
juce::MemoryBlock nested(int depth) {
  juce::MemoryOutputStream out;
  for (int i = 0; i < depth; ++i) out << "<a>";
  for (int i = 0; i < depth; ++i) out << "</a>";
  return out.getMemoryBlock();
}

// Each broken file must be renamed with its bytes intact, reported in one line, and replaced by
// defaults that can be saved again. The cases reach the reader's different limits: broken syntax,
// size, nesting depth, and DOCTYPE or ENTITY declarations, which are refused although the DOCTYPE
// text is complete.
TEST(ApplicationSettingsTest, AMalformedFileIsKeptAsideUnchanged) {
  juce::MemoryBlock garbage(4096);
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  juce::Random random(7);
  for (std::size_t i = 0; i < garbage.getSize(); ++i) garbage[i] = static_cast<char>(random.nextInt(256));
  // Cut at 30 bytes it ends just after "<General ", and at 36 it ends in the attribute name, after
  // "window".
  const juce::String valid = "<ApplicationSettings><General windowX=\"5\"/></ApplicationSettings>";
  const struct {
    const char* what;
    juce::MemoryBlock bytes;
    juce::int64 size;  // a sparse file of this size instead
  } cases[] = {
      {"truncated XML", juce::MemoryBlock(valid.toRawUTF8(), 30), 0},
      {"truncated inside an attribute", juce::MemoryBlock(valid.toRawUTF8(), 36), 0},
      {"binary garbage", garbage, 0},
      {"a 200 MB file", {}, juce::int64{200} << 20},
      {"nesting 100,000 deep", nested(100000), 0},
      {"nesting 17 deep", nested(17), 0},
      {"a DOCTYPE", juce::MemoryBlock(juce::String("<!DOCTYPE a [<!ELEMENT a ANY>]><a/>").toRawUTF8(), 35), 0},
      {"an ENTITY", juce::MemoryBlock(juce::String("<!ENTITY x \"y\"><a/>").toRawUTF8(), 19), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    auto file = temp / "Morvanta/settings.xml";
    file.getParentDirectory().createDirectory();
    juce::MemoryBlock original = c.bytes;
    if (c.size > 0) {
      ASSERT_TRUE(file.create().wasOk());
      // Growing an empty file with truncate makes it sparse: it reports 200 MB without that much
      // data being written.
      ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), c.size), 0);
    } else {
      file.replaceWithData(original.getData(), original.getSize());
    }

    auto run = makeStore(file);
    const auto kept = keptAside(file);
    // Fatal, because the checks below read the kept file and search for its path in the message.
    ASSERT_NE(kept, juce::File());
    // The suffix is a date of eight digits and a time of six, which keeps the original name in
    // front and easy to find.
    EXPECT_TRUE(std::regex_match(kept.getFileName().toStdString(), std::regex(R"(settings\.xml\.broken-\d{8}-\d{6})")))
        << kept.getFileName();
    // The large file is compared by size alone, which avoids loading 200 MB into memory.
    if (c.size > 0) {
      EXPECT_EQ(kept.getSize(), c.size);
    } else {
      juce::MemoryBlock now;
      kept.loadFileAsData(now);
      EXPECT_EQ(now, original) << "the bytes are unchanged";
    }
    EXPECT_EQ(linesOf(run.errors).size(), 1) << run.errors;
    EXPECT_TRUE(run.errors.contains(kept.getFullPathName())) << run.errors;
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(run.store->getWindowX(), -100) << "the defaults are used";

    // Moving the bad file away is what makes saving possible again: the path is free, so the write
    // cannot destroy the user's data.
    ASSERT_TRUE(run.store->save().wasOk());
    EXPECT_TRUE(textOf(file).contains("<ApplicationSettings")) << "a fresh file is written";
    EXPECT_EQ(keptAside(file), kept) << "the kept file stays";
  }
}

// The time in the name has a resolution of one second, so two files broken within the same second
// would get the same name unless the store picks another. The wider pattern "broken-*" accepts
// whatever it adds.
TEST(ApplicationSettingsTest, TwoBrokenFilesInOneSecondAreBothKept) {
  TempFolder temp;
  const auto file = temp / "settings.xml";
  for (const char* text : {"<a>", "<b>"}) {
    temp.write("settings.xml", juce::String(text));
    // The returned store is dropped at once; constructing it is enough to move the file, which
    // frees the name for the next round.
    makeStore(file);
  }
  const auto kept = temp.path().findChildFiles(juce::File::findFiles, false, "settings.xml.broken-*");
  EXPECT_EQ(kept.size(), 2) << "a second file never replaces the first";
}

// A file of zero bytes holds nothing worth keeping, so it counts as a missing file and not as a
// malformed one: no message, no copy, and saving stays allowed.
TEST(ApplicationSettingsTest, AnEmptyFileGivesTheDefaultsAndKeepsNothing) {
  TempFolder temp;
  const auto file = temp.write("settings.xml", juce::MemoryBlock());
  auto run = makeStore(file);
  EXPECT_TRUE(run.errors.isEmpty()) << run.errors;
  EXPECT_EQ(temp.entries(), juce::StringArray("settings.xml"));
  EXPECT_TRUE(run.store->getTooltipsEnabled());
  EXPECT_TRUE(run.store->save().wasOk());
  EXPECT_TRUE(textOf(file).contains("ApplicationSettings"));
}

// Shared checks for a store that has no place to write. The position is changed first so that
// save() has something to write, and its failure must leave the folder's entries as they were.
void expectNothingIsWritten(StoreRun& run, const TempFolder& temp, const juce::StringArray& entries) {
  EXPECT_FALSE(run.store->canSave());
  EXPECT_EQ(linesOf(run.errors).size(), 1) << run.errors;
  EXPECT_TRUE(run.errors.contains("will not be saved")) << run.errors;
  EXPECT_EQ(run.store->getWindowX(), -100);
  run.store->setWindowPosition(1, 2);
  EXPECT_TRUE(run.store->save().failed());
  EXPECT_EQ(temp.entries(), entries);
}

// A folder at the settings path can be neither read nor replaced by a file, so the store runs on
// defaults and leaves it alone.
TEST(ApplicationSettingsTest, ASettingsFolderInTheWayIsNeverWritten) {
  TempFolder temp;
  (temp / "settings.xml").createDirectory();
  auto run = makeStore(temp / "settings.xml");
  expectNothingIsWritten(run, temp, juce::StringArray("settings.xml"));
  EXPECT_TRUE((temp / "settings.xml").isDirectory());
}

TEST(ApplicationSettingsTest, WithoutASettingsFolderNothingIsWritten) {
  TempFolder temp;
  // The empty file is what the folder lookup answers when the environment gives no usable home.
  auto run = makeStore(juce::File());
  expectNothingIsWritten(run, temp, {});
}

TEST(ApplicationSettingsTest, AMalformedFileThatCannotBeMovedIsNeverOverwritten) {
  // A folder the store may not write to. Root may write anywhere, so as root
  // the store runs in a child process as "nobody".
  TempFolder temp;
  const auto folder = temp / "locked";
  const auto file = temp.write("locked/settings.xml", juce::String("<broken"));
  // Renaming a file needs write access to the folder that holds it, so locking the folder alone,
  // without its contents, is enough to stop the move.
  folder.setReadOnly(true, false);
  ::chmod(temp.path().getFullPathName().toRawUTF8(), 0755);
  const bool asRoot = ::geteuid() == 0;
  // The child can give up root for good without affecting the other tests. Failed expectations in
  // it would not reach the parent, so it gathers the results in a bool and reports them through
  // its exit code: 0 for success, 1 for a failed check, 3 when the user could not be changed.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group must change first: once the user ID is given up, the process may no longer change
    // its group. The temporary folder was opened to 0755 above so that the new user can still
    // reach the file.
    if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    auto run = makeStore(file);
    const bool ok = !run.store->canSave() && linesOf(run.errors).size() == 1 &&
                    run.errors.contains("could not be kept aside") && run.store->save().failed();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code has a meaning only after a normal exit; a child ended by a signal has to fail
  // here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(textOf(file), "<broken") << "the file is left as it was";
  // Gives back the write access that deleting the file needs. The check after it shows that no
  // half-made copy was left beside the original.
  folder.setReadOnly(false, false);
  EXPECT_EQ(temp.entries("locked"), juce::StringArray("settings.xml"));
}

TEST(ApplicationSettingsTest, SavingMakesTheSettingsFolders) {
  TempFolder temp;
  const auto file = temp / "config/Larkspindle/Morvanta/settings.xml";
  auto run = makeStore(file);
  run.store->setWindowPosition(3, 4);
  run.store->getAudioSection().setProperty("audioSetup", "<DEVICESETUP/>", nullptr);
  ASSERT_TRUE(run.store->save().wasOk());
  const auto xml = juce::parseXML(file);
  ASSERT_NE(xml, nullptr);
  EXPECT_EQ(xml->getTagName(), "ApplicationSettings");
  // Sections come into being when they are first asked for, so the file holds General and Audio
  // and nothing for State or Shortcuts.
  ASSERT_EQ(xml->getNumChildElements(), 2) << "only the sections that were used";
  EXPECT_EQ(xml->getChildElement(0)->getTagName(), "General");
  EXPECT_EQ(xml->getChildElement(0)->getStringAttribute("windowX"), "3");
  EXPECT_EQ(xml->getChildElement(1)->getTagName(), "Audio");
}

// XDG_CONFIG_HOME must be set before the first getInstance(), because the instance takes its file
// path when it is created.
TEST(ApplicationSettingsTest, TheSingleInstanceUsesTheProcessFolders) {
  TempFolder temp;
  ::setenv("XDG_CONFIG_HOME", (temp / "cfg").getFullPathName().toRawUTF8(), 1);
  // Asking without creating must answer null, which also shows that no earlier test in this
  // process left an instance behind.
  EXPECT_EQ(ApplicationSettings::getInstanceWithoutCreating(), nullptr);
  auto* store = ApplicationSettings::getInstance();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(ApplicationSettings::getInstance(), store);
  EXPECT_EQ(store->settingsFile(), temp / "cfg/Larkspindle/Morvanta/settings.xml");
  store->setWindowPosition(10, 20);
  EXPECT_TRUE(store->save().wasOk());
  ApplicationSettings::deleteInstance();
  EXPECT_EQ(ApplicationSettings::getInstanceWithoutCreating(), nullptr);
  // This call builds a new instance, so the 10 comes from the saved file and not from memory.
  EXPECT_EQ(ApplicationSettings::getInstance()->getWindowX(), 10);
  ApplicationSettings::deleteInstance();
}

}  // namespace
}  // namespace morvanta
