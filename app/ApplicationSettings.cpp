/*
 * Keeps the user's settings in one ValueTree, fills it from the settings file at construction and
 * writes it back on save(). The language list is read first, because loading applies the stored
 * interface language and accepts only listed codes. Getters and setters work on section trees that
 * share their data with the main tree, so a change is visible at once but reaches the disk only
 * through save(). The store listens to its own tree, so a language change takes effect whichever
 * code made it. When loading finds a file it can neither use nor move away, canSave_ turns false
 * and save() refuses from then on.
 */
#include "app/ApplicationSettings.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <system_error>

#include "app/AtomicFile.h"
#include "app/PredefinedVoiceLibrary.h"
#include "app/SettingsFileReader.h"
#include "processor/MidiBinding.h"
#include "processor/ModelChangeEvents.h"
#include "processor/VoiceMapStateNode.h"
#include "runtime/EventBus.h"

namespace morvanta {
namespace {

const juce::Identifier generalId{"General"};
const juce::Identifier audioId{"Audio"};
const juce::Identifier stateId{"State"};
const juce::Identifier shortcutsId{"Shortcuts"};
const juce::Identifier interfaceLanguageId{"interfaceLanguage"};
const juce::Identifier tooltipsId{"tooltips"};
const juce::Identifier checkUpdatesId{"checkUpdates"};
const juce::Identifier windowXId{"windowX"};
const juce::Identifier windowYId{"windowY"};
const juce::Identifier stereoInputChannelId{"stereoInputChannel"};
const juce::Identifier midiDeviceId{"midiDevice"};
const juce::Identifier audioSetupId{"audioSetup"};
const juce::Identifier updateUrlId{"updateUrl"};
const juce::Identifier documentationUrlId{"documentationUrl"};
// Serves as both the default and the fallback. English is the untranslated text of the program, so
// no translation file is loaded for this code.
const char* const englishCode = "en-us";
constexpr int positionNotStored = -100;

// A function-local static is built on first use, so the lock is ready even for a call made during
// static initialisation.
juce::CriticalSection& singletonLock() {
  static juce::CriticalSection lock;
  return lock;
}
// juce::CriticalSection lets the thread that holds it enter again, so the lock alone would not
// stop a constructor that calls getInstance from starting a second instance. This flag makes such
// a nested call return null.
bool creatingInstance = false;  // guarded by singletonLock()

void warn(const juce::String& message) { std::cerr << "WARNING: " << message << std::endl; }

juce::String errorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Renames without replacing anything that exists: answers 0, or an errno value.
int renameWithoutReplacing(const juce::File& from, const juce::File& to) {
  const auto source = from.getFullPathName(), target = to.getFullPathName();
  if (::renameat2(AT_FDCWD, source.toRawUTF8(), AT_FDCWD, target.toRawUTF8(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS mean that the flag or the call itself is not supported, and only they lead
  // to the plain rename below. Other errors go back to the caller, including EEXIST, which makes
  // keepMalformedFileAside try another name.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace flag.
  if (to.exists()) return EEXIST;
  return ::rename(source.toRawUTF8(), target.toRawUTF8()) == 0 ? 0 : errno;
}

}  // namespace

std::atomic<ApplicationSettings*> ApplicationSettings::instance_{nullptr};

ApplicationSettings::ApplicationSettings(const juce::File& settingsFile, const juce::File& translationsFolder)
    : settingsFile_(settingsFile),
      translationsFolder_(translationsFolder),
      languages_(listInterfaceLanguages(translationsFolder)) {
  // Assigning a new tree in load() does not count as a property change, so loading posts no
  // InterfaceLanguageChangedEvent; load() applies the language itself.
  settings_.addListener(this);
  load();
  predefinedVoices_ = loadPredefinedVoiceLibrary();
}

ApplicationSettings::~ApplicationSettings() {
  auto* self = this;
  // Clears the shared pointer only if it points to this object, so destroying a separately made
  // store leaves the single instance in place. It also covers deletion by JUCE at shutdown, which
  // does not pass through deleteInstance.
  instance_.compare_exchange_strong(self, nullptr);
  settings_.removeListener(this);
}

ApplicationSettings* ApplicationSettings::getInstance() {
  // The usual case takes no lock. The acquire load pairs with the release store below, so a thread
  // that sees the pointer also sees the finished object.
  if (auto* existing = instance_.load(std::memory_order_acquire)) return existing;
  const juce::ScopedLock lock(singletonLock());
  // Another thread may have made the instance while this one waited for the lock.
  if (auto* existing = instance_.load(std::memory_order_acquire)) return existing;
  if (creatingInstance) return nullptr;
  creatingInstance = true;
  std::unique_ptr<ApplicationSettings> created;
  try {
    created = std::make_unique<ApplicationSettings>(getSettingsFile(), getTranslationsFolder());
  } catch (...) {
    // Without this reset, one failed construction would make every later call return null instead
    // of trying again.
    creatingInstance = false;
    throw;
  }
  creatingInstance = false;
  // Published only once construction has finished. Ownership then rests with the static pointer,
  // until deleteInstance or JUCE's shutdown deletes the object.
  instance_.store(created.get(), std::memory_order_release);
  return created.release();
}

void ApplicationSettings::deleteInstance() {
  const juce::ScopedLock lock(singletonLock());
  // The pointer becomes null before the destructor runs, so a lookup made during destruction does
  // not find the dying object.
  delete instance_.exchange(nullptr);
}

void ApplicationSettings::refuseToSave(const juce::String& message) {
  // Nothing sets this back to true, so the refusal lasts as long as the store does.
  canSave_ = false;
  warn(message + "; using the default settings, which will not be saved in this run.");
}

void ApplicationSettings::load() {
  if (settingsFile_ == juce::File()) {
    refuseToSave("no folder for the settings file (HOME and XDG_CONFIG_HOME give none)");
    return;
  }
  if (settingsFile_.isDirectory()) {
    refuseToSave("the settings file " + settingsFile_.getFullPathName() + " is a folder");
    return;
  }
  // A missing or empty file skips this work and leaves the tree with its defaults. canSave_ stays
  // true, so the next save() creates or fills the file.
  if (settingsFile_.existsAsFile()) {
    const auto size = settingsFile_.getSize();
    if (size > 0) {
      // The size is checked before the file is read, so an oversized file never gets loaded into
      // memory.
      if (static_cast<juce::uint64>(size) > maxSettingsFileBytes) {
        keepMalformedFileAside("larger than 128 MiB");
        return;
      }
      juce::MemoryBlock bytes;
      if (!settingsFile_.loadFileAsData(bytes)) {
        // A file that cannot be read may still hold good settings, so it stays under its own name
        // and saving is turned off instead.
        refuseToSave("the settings file " + settingsFile_.getFullPathName() + " cannot be read");
        return;
      }
      auto result = readSettingsXml(bytes.getData(), bytes.getSize());
      if (!result.wasOk()) {
        keepMalformedFileAside(result.reason);
        return;
      }
      settings_ = result.tree;  // keeps this listener attached
    }
  }
  applyInterfaceLanguage();
}

void ApplicationSettings::keepMalformedFileAside(const juce::String& reason) {
  const auto stem = settingsFile_.getFileName() + ".broken-" + juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");
  // Starting from EEXIST lets the loop run at least once. The names tried are the stem, then
  // stem-2, stem-3 and so on up to stem-100; success or any error other than EEXIST ends the
  // search.
  int error = EEXIST;
  juce::File kept;
  for (int attempt = 1; attempt <= 100 && error == EEXIST; ++attempt) {
    kept = settingsFile_.getSiblingFile(attempt == 1 ? stem : stem + "-" + juce::String(attempt));
    error = renameWithoutReplacing(settingsFile_, kept);
  }
  const auto path = settingsFile_.getFullPathName();
  if (error != 0) {
    refuseToSave("the settings file " + path + " is malformed (" + reason + ") and could not be kept aside (" +
                 errorText(error) + ")");
    return;
  }
  // The original name is now free, so saving stays allowed and the next save() writes a new file
  // without touching the one kept aside.
  warn("the settings file " + path + " is malformed (" + reason + "); it was kept as " + kept.getFullPathName() +
       " and the default settings are used.");
  applyInterfaceLanguage();
}

// The returned tree is a handle to shared data, so setting a property on it changes settings_.
// Even a getter can add an empty section this way, which is why most getters are not const. The
// null argument means that no undo manager records the change.
juce::ValueTree ApplicationSettings::section(const juce::Identifier& name) {
  return settings_.getOrCreateChildWithName(name, nullptr);
}

juce::ValueTree ApplicationSettings::getGeneralSection() { return section(generalId); }
juce::ValueTree ApplicationSettings::getAudioSection() { return section(audioId); }
juce::ValueTree ApplicationSettings::getStateSection() { return section(stateId); }
juce::ValueTree ApplicationSettings::getShortcutsSection() { return section(shortcutsId); }

bool ApplicationSettings::isListedLanguage(const juce::String& code) const {
  return std::any_of(languages_.begin(), languages_.end(), [&](const auto& language) { return language.code == code; });
}

juce::String ApplicationSettings::getInterfaceLanguage() const {
  // Uses a plain lookup so that this const method adds no section; a missing one yields an invalid
  // tree, whose getProperty returns the default. An unlisted code is answered as English, but the
  // stored text is left as it is.
  const auto general = settings_.getChildWithName(generalId);
  const auto code = general.getProperty(interfaceLanguageId, englishCode).toString();
  return isListedLanguage(code) ? code : juce::String(englishCode);
}

void ApplicationSettings::setInterfaceLanguage(const juce::String& code) {
  // The code is stored without a check. A changed value triggers valueTreePropertyChanged, which
  // does the switching, while setting the same value again does nothing.
  getGeneralSection().setProperty(interfaceLanguageId, code, nullptr);
}

void ApplicationSettings::applyInterfaceLanguage() {
  const auto code = settings_.getChildWithName(generalId).getProperty(interfaceLanguageId, englishCode).toString();
  if (code != englishCode && isListedLanguage(code)) {
    const auto file = translationsFolder_.getChildFile(code + ".txt");
    // JUCE takes ownership of the new mappings and deletes the previous ones. Passing null, as
    // below, brings back the untranslated English text.
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(file, false));
    return;
  }
  if (code != englishCode) warn("the interface language \"" + code + "\" is not available; using English.");
  juce::LocalisedStrings::setCurrentMappings(nullptr);
}

void ApplicationSettings::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) {
  // The listener hears about changes in every section and nested tree. Only the language property
  // of a "General" tree directly below the root counts, so a tree of the same type deeper down is
  // ignored.
  if (property != interfaceLanguageId || !tree.hasType(generalId) || tree.getParent() != settings_) return;
  // The mappings are switched before the event is posted, so its receivers already get texts in
  // the new language.
  applyInterfaceLanguage();
  postEvent(*this, std::make_unique<InterfaceLanguageChangedEvent>(), false);
}

bool ApplicationSettings::getTooltipsEnabled() { return readSettingBool(getGeneralSection(), tooltipsId, true); }
bool ApplicationSettings::getCheckUpdates() { return readSettingBool(getGeneralSection(), checkUpdatesId, true); }
int ApplicationSettings::getStereoInputChannel() { return readSettingInt(getAudioSection(), stereoInputChannelId, 0); }

// Like the other setters, this changes only the tree in memory; the file keeps the old value until
// save().
void ApplicationSettings::setTooltipsEnabled(bool enabled) {
  getGeneralSection().setProperty(tooltipsId, enabled, nullptr);
}
void ApplicationSettings::setCheckUpdates(bool check) {
  getGeneralSection().setProperty(checkUpdatesId, check, nullptr);
}
void ApplicationSettings::setStereoInputChannel(int channel) {
  getAudioSection().setProperty(stereoInputChannelId, channel, nullptr);
}

juce::String ApplicationSettings::getMidiDevice() { return getAudioSection().getProperty(midiDeviceId).toString(); }
void ApplicationSettings::setMidiDevice(const juce::String& identifier) {
  getAudioSection().setProperty(midiDeviceId, identifier, nullptr);
}

// The XML is stored as text inside a property, which becomes an attribute of the settings file,
// hence the single line without a header.
void ApplicationSettings::setAudioSetup(const juce::XmlElement* deviceSetup) {
  if (deviceSetup == nullptr)
    getAudioSection().removeProperty(audioSetupId, nullptr);
  else
    getAudioSection().setProperty(audioSetupId, deviceSetup->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                                  nullptr);
}

juce::String ApplicationSettings::getUpdateUrl() { return getGeneralSection().getProperty(updateUrlId).toString(); }
juce::String ApplicationSettings::getDocumentationUrl() {
  return getGeneralSection().getProperty(documentationUrlId).toString();
}

int ApplicationSettings::getWindowX() { return readSettingInt(getGeneralSection(), windowXId, positionNotStored); }
int ApplicationSettings::getWindowY() { return readSettingInt(getGeneralSection(), windowYId, positionNotStored); }

// These are two separate property changes, so a tree listener is told about the new x while y
// still has its old value.
void ApplicationSettings::setWindowPosition(int x, int y) {
  auto general = getGeneralSection();
  general.setProperty(windowXId, x, nullptr);
  general.setProperty(windowYId, y, nullptr);
}

juce::KeyPress ApplicationSettings::getKeyShortcut(const juce::String& actionId) {
  const auto text = getShortcutsSection().getProperty("key" + actionId).toString();
  if (text.isEmpty()) return {};
  // Only a text that describes its key exactly (as the store writes it) counts.
  const auto key = juce::KeyPress::createFromDescription(text);
  // createFromDescription is lenient: for "foo" it falls back to the last letter and gives the key
  // O. That key describes itself as "O", which differs from "foo", so the text is rejected. Letter
  // case is ignored in the comparison.
  return key.isValid() && key.getTextDescription().equalsIgnoreCase(text) ? key : juce::KeyPress();
}

void ApplicationSettings::setKeyShortcut(const juce::String& actionId, const juce::KeyPress& key) {
  auto shortcuts = getShortcutsSection();
  if (key.isValid())
    shortcuts.setProperty("key" + actionId, key.getTextDescription(), nullptr);
  else
    shortcuts.removeProperty("key" + actionId, nullptr);
}

juce::MidiMessage ApplicationSettings::getMidiShortcut(const juce::String& actionId) {
  return decodeMidiBinding(getShortcutsSection().getProperty("midi" + actionId).toString());
}

// There is no removal branch as in setKeyShortcut: whatever encodeMidiBinding gives is stored, and
// getMidiShortcut relies on decodeMidiBinding to read it back.
void ApplicationSettings::setMidiShortcut(const juce::String& actionId, const juce::MidiMessage& message) {
  getShortcutsSection().setProperty("midi" + actionId, encodeMidiBinding(message), nullptr);
}

juce::Result ApplicationSettings::save() {
  // Comes before any disk access, so a run that must not save does not create the settings folder
  // either.
  if (!canSave_) return juce::Result::fail("the settings are not saved in this run");
  const auto folder = settingsFile_.getParentDirectory();
  if (!folder.isDirectory()) {
    if (const auto created = folder.createDirectory(); created.failed() || !folder.isDirectory()) {
      const auto message = "could not create the settings folder " + folder.getFullPathName() + " (" +
                           created.getErrorMessage() + "); the settings are not saved";
      warn(message);
      return juce::Result::fail(message);
    }
  }
  const auto xml = settings_.createXml();
  const auto text = xml != nullptr ? xml->toString() : juce::String();
  // The length is in UTF-8 bytes without the closing NUL. It can exceed the number of characters,
  // as "é" takes two bytes, so text.length() would cut the file short.
  return writeFileAtomically(settingsFile_, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

}  // namespace morvanta
