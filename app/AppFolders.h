#pragma once

// The application's folders and files
// -----------------------------------
// Every answer has one fixed place; nothing is searched for above the
// resource root and the current folder is never used.
//  - User settings: $XDG_CONFIG_HOME/Larkspindle/Morvanta/settings.xml.
//  - User data (presets, later the model data): $XDG_DATA_HOME/Larkspindle/Morvanta,
//    created when missing, with its child "presets".
//  - Read-only resources (translations, fonts, models): <executable folder>/Resources
//    when that folder exists (the build copies resources/ there), else
//    <executable folder>/../share/morvanta (an installation). Never created.
// An XDG variable counts only when it is set, not empty and absolute; else
// $HOME/.config and $HOME/.local/share stand in (HOME must be absolute too).
// Without a usable home the user folders are the empty file: callers then
// read defaults and write nothing.
//
// The *For functions are pure (they take the environment or folder they
// depend on and touch nothing); the get* functions apply them to this
// process and create the user folders they name.

#include <juce_core/juce_core.h>

#include <vector>

namespace morvanta {

// The environment values the user folders depend on.
struct FolderEnvironment {
  juce::String home;           // $HOME
  juce::String xdgConfigHome;  // $XDG_CONFIG_HOME
  juce::String xdgDataHome;    // $XDG_DATA_HOME

  static FolderEnvironment fromProcess();
};

// The folder that holds the running executable.
juce::File getBundleExecutableFolder();

// Searches `start` and then each of its parents for a child folder `name`
// and answers the first one found. When none is found and `name` is not
// "Resources", the same search is made for a folder "Resources" whose child
// folder `name` is answered. The empty file when nothing is found.
juce::File findFolderUpwards(const juce::File& start, const juce::String& name);

// Pure answers (the empty file when the environment gives no usable folder).
juce::File configHomeFor(const FolderEnvironment& environment);
juce::File dataHomeFor(const FolderEnvironment& environment);
juce::File settingsFileFor(const FolderEnvironment& environment);
juce::File appDataFolderFor(const FolderEnvironment& environment);
juce::File resourceRootFor(const juce::File& executableFolder);

// This process's answers. getAppDataFolder and getPresetsFolder create the
// folder when it is missing; when that fails they answer the empty file.
juce::File getSettingsFile();
juce::File getAppDataFolder();
juce::File getPresetsFolder();
// The machine-wide application data: the read-only resource root.
juce::File getCommonAppDataFolder();
juce::File getTranslationsFolder();
juce::File getFontsFolder();
juce::File getModelsFolder();

// Whether `name` can name a preset file: not empty, not "." or "..", at most
// 100 characters, and free of "/", "\\", NUL and control characters.
bool isUsablePresetName(const juce::String& name);

// `name` + ".json" inside `presetsFolder` when the name is usable and the
// result is a direct child of the folder; the empty file otherwise.
juce::File jsonFilePathIn(const juce::File& presetsFolder, const juce::String& name);

// The preset file of `name` in the presets folder (created when missing); the
// empty file when the name is not usable or there is no presets folder.
juce::File getJsonFilePath(const juce::String& name);

// One interface language: its code (the translation file's name without
// ".txt") and its own name (the file's "language:" line).
struct InterfaceLanguage {
  juce::String code;
  juce::String name;
  bool operator==(const InterfaceLanguage&) const = default;
};

// The translation files (*.txt, not recursive) of `folder` that name their
// language, sorted by code.
std::vector<InterfaceLanguage> listInterfaceLanguages(const juce::File& folder);
// Those of the translations folder.
std::vector<InterfaceLanguage> listInterfaceLanguages();

}  // namespace morvanta
