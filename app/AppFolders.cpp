/*
 * Works out where settings, user data, presets and read-only resources live, from three
 * environment values and the executable's location. The user paths start at an XDG folder or its
 * fallback below the home folder, and then gain the vendor and application folder names. An empty
 * juce::File means "no such place", and it is handed on unchanged from helper to helper, so
 * callers need only one test at the end. Folders are created only on the way through ensureFolder,
 * which the data and preset folders use. Preset names are checked before they become paths, and
 * translation files are opened to learn their language names.
 */
#include "app/AppFolders.h"

#include <algorithm>
#include <cstdlib>

namespace morvanta {
namespace {

const char* const vendorFolderName = "Larkspindle";
const char* const appFolderName = "Morvanta";
constexpr int maxPresetNameLength = 100;

// An unset variable becomes an empty string, which isUsableFolderText rejects just as it rejects a
// variable set to nothing.
juce::String environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

// A folder given by the environment counts only when it is absolute: a
// relative one would depend on the current folder.
bool isUsableFolderText(const juce::String& text) { return text.isNotEmpty() && text.startsWithChar('/'); }

// With home "/home/u" and fallback ".config", a variable "/data/cfg" gives /data/cfg, while "cfg"
// or an empty one gives /home/u/.config. If home is not absolute either, the result is the empty
// file.
juce::File xdgHome(const juce::String& variable, const juce::String& home, const char* fallbackBelowHome) {
  if (isUsableFolderText(variable)) return juce::File(variable);
  if (isUsableFolderText(home)) return juce::File(home).getChildFile(fallbackBelowHome);
  return {};
}

juce::File appFolderBelow(const juce::File& base) {
  if (base == juce::File()) return {};
  return base.getChildFile(vendorFolderName).getChildFile(appFolderName);
}

// The folder itself when it exists or could be created; the empty file otherwise.
juce::File ensureFolder(const juce::File& folder) {
  if (folder == juce::File()) return {};
  if (folder.isDirectory()) return folder;
  // createDirectory also makes missing parents, so the vendor folder needs no step of its own.
  return folder.createDirectory().wasOk() && folder.isDirectory() ? folder : juce::File();
}

// Looks in `start` itself first, then climbs. The parent of the root folder is the root again, so
// the comparison with `parent` is what ends the loop when nothing matches.
juce::File searchUpwards(const juce::File& start, const juce::String& name) {
  for (auto folder = start; folder != juce::File();) {
    auto candidate = folder.getChildFile(name);
    if (candidate.isDirectory()) return candidate;
    auto parent = folder.getParentDirectory();
    if (parent == folder) break;
    folder = parent;
  }
  return {};
}

}  // namespace

FolderEnvironment FolderEnvironment::fromProcess() {
  return {environmentValue("HOME"), environmentValue("XDG_CONFIG_HOME"), environmentValue("XDG_DATA_HOME")};
}

juce::File getBundleExecutableFolder() {
  return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
}

juce::File findFolderUpwards(const juce::File& start, const juce::String& name) {
  if (start == juce::File() || name.isEmpty()) return {};
  if (auto hit = searchUpwards(start, name); hit != juce::File()) return hit;
  // The second pass would look for "Resources" again, which the first pass has just failed to
  // find.
  if (name == "Resources") return {};
  // Only the nearest "Resources" is considered: if it lacks the child folder, those further up are
  // not tried.
  if (auto resources = searchUpwards(start, "Resources"); resources != juce::File()) {
    auto child = resources.getChildFile(name);
    if (child.isDirectory()) return child;
  }
  return {};
}

juce::File configHomeFor(const FolderEnvironment& environment) {
  return xdgHome(environment.xdgConfigHome, environment.home, ".config");
}

juce::File dataHomeFor(const FolderEnvironment& environment) {
  return xdgHome(environment.xdgDataHome, environment.home, ".local/share");
}

// Names the file without creating its folder; ApplicationSettings::save makes the folder when it
// first needs it.
juce::File settingsFileFor(const FolderEnvironment& environment) {
  auto folder = appFolderBelow(configHomeFor(environment));
  return folder == juce::File() ? juce::File() : folder.getChildFile("settings.xml");
}

juce::File appDataFolderFor(const FolderEnvironment& environment) { return appFolderBelow(dataHomeFor(environment)); }

// For /opt/x/bin this gives /opt/x/bin/Resources if that is a folder, else /opt/x/share/morvanta.
// The second path is not checked for existence, so users of it must cope with a missing folder.
juce::File resourceRootFor(const juce::File& executableFolder) {
  if (executableFolder == juce::File()) return {};
  auto beside = executableFolder.getChildFile("Resources");
  if (beside.isDirectory()) return beside;
  return executableFolder.getParentDirectory().getChildFile("share").getChildFile("morvanta");
}

juce::File getSettingsFile() { return settingsFileFor(FolderEnvironment::fromProcess()); }

juce::File getAppDataFolder() { return ensureFolder(appDataFolderFor(FolderEnvironment::fromProcess())); }

juce::File getPresetsFolder() {
  auto appData = getAppDataFolder();
  return appData == juce::File() ? juce::File() : ensureFolder(appData.getChildFile("presets"));
}

juce::File getCommonAppDataFolder() { return resourceRootFor(getBundleExecutableFolder()); }

juce::File getTranslationsFolder() { return getCommonAppDataFolder().getChildFile("translations"); }

juce::File getFontsFolder() { return getCommonAppDataFolder().getChildFile("fonts"); }

juce::File getModelsFolder() { return getCommonAppDataFolder().getChildFile("models"); }

bool isUsablePresetName(const juce::String& name) {
  if (name.isEmpty() || name == "." || name == ".." || name.length() > maxPresetNameLength) return false;
  for (auto p = name.getCharPointer(); !p.isEmpty(); ++p) {
    // Tests whole characters, not UTF-8 bytes, so accented letters pass. The second range covers
    // DEL and the control characters 0x80 to 0x9f.
    const auto c = *p;
    const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
    if (control || c == '/' || c == '\\') return false;
  }
  return true;
}

juce::File jsonFilePathIn(const juce::File& presetsFolder, const juce::String& name) {
  if (presetsFolder == juce::File() || !isUsablePresetName(name)) return {};
  auto file = presetsFolder.getChildFile(name + ".json");
  // JUCE treats a child path that starts with "~" as absolute, so a name such as "~a" passes the
  // name test yet can resolve outside the folder. Comparing the parent catches that.
  return file.getParentDirectory() == presetsFolder ? file : juce::File();
}

juce::File getJsonFilePath(const juce::String& name) {
  // Checked here as well, before getPresetsFolder, so that an unusable name does not create any
  // folders.
  if (!isUsablePresetName(name)) return {};
  return jsonFilePathIn(getPresetsFolder(), name);
}

std::vector<InterfaceLanguage> listInterfaceLanguages(const juce::File& folder) {
  std::vector<InterfaceLanguage> languages;
  if (!folder.isDirectory()) return languages;
  for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*.txt", juce::File::findFiles)) {
    // The language name is stored inside the file, so each candidate is parsed here; one without a
    // name is left out of the list.
    const juce::LocalisedStrings strings(entry.getFile(), false);
    if (strings.getLanguageName().isNotEmpty())
      languages.push_back({entry.getFile().getFileNameWithoutExtension(), strings.getLanguageName()});
  }
  // Directory iteration has no fixed order, so sorting keeps the list the same from run to run.
  std::sort(languages.begin(), languages.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
  return languages;
}

std::vector<InterfaceLanguage> listInterfaceLanguages() { return listInterfaceLanguages(getTranslationsFolder()); }

}  // namespace morvanta
