/*
 * Checks how the program finds its folders and which names it accepts inside them. The path rules
 * are tested first as plain functions of a given environment or folder, and then through the
 * process-wide getters, which read the real environment variables. Lookups that fail answer the
 * empty juce::File, and callers pass that on instead of building a path from it. The tests also
 * pin which calls may create folders: asking for the data or presets folder does, while asking for
 * the settings file or the resource root does not.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/AppFolders.h"
#include "support/TempFolder.h"

namespace morvanta {
namespace {

using test::TempFolder;

// One row of the table: HOME, the configuration home and the data home, in that order, with the
// two paths expected from them.
struct EnvironmentCase {
  const char* what;
  FolderEnvironment environment;
  const char* settingsFile;  // "" = none
  const char* appDataFolder;
};

// An XDG value counts only when it is absolute; otherwise the default below HOME applies, and a
// HOME that is not absolute counts as missing. So {"/home/ana", "cfg", "./data"} gives the same
// paths as {"/home/ana", "", ""}. The two results are worked out separately, as the trailing slash
// row shows: settings below /cfg, data below /home/ana.
TEST(AppFoldersTest, UserFoldersFollowTheEnvironmentTable) {
  const EnvironmentCase cases[] = {
      {"defaults below HOME",
       {"/home/ana", "", ""},
       "/home/ana/.config/Larkspindle/Morvanta/settings.xml",
       "/home/ana/.local/share/Larkspindle/Morvanta"},
      {"absolute XDG values",
       {"/home/ana", "/cfg", "/data"},
       "/cfg/Larkspindle/Morvanta/settings.xml",
       "/data/Larkspindle/Morvanta"},
      {"relative XDG values are ignored",
       {"/home/ana", "cfg", "./data"},
       "/home/ana/.config/Larkspindle/Morvanta/settings.xml",
       "/home/ana/.local/share/Larkspindle/Morvanta"},
      {"XDG values work without HOME",
       {"", "/cfg", "/data"},
       "/cfg/Larkspindle/Morvanta/settings.xml",
       "/data/Larkspindle/Morvanta"},
      {"no HOME and no XDG: nothing", {"", "", ""}, "", ""},
      {"a relative HOME counts as none", {"home/ana", "", "rel"}, "", ""},
      {"HOME at the root",
       {"/", "", ""},
       "/.config/Larkspindle/Morvanta/settings.xml",
       "/.local/share/Larkspindle/Morvanta"},
      {"a trailing slash",
       {"/home/ana/", "/cfg/", ""},
       "/cfg/Larkspindle/Morvanta/settings.xml",
       "/home/ana/.local/share/Larkspindle/Morvanta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty juce::File has an empty path name, so "" in the table matches the answer for no
    // folder.
    EXPECT_EQ(settingsFileFor(c.environment).getFullPathName(), juce::String(c.settingsFile));
    EXPECT_EQ(appDataFolderFor(c.environment).getFullPathName(), juce::String(c.appDataFolder));
  }
}

// Changes the environment of the whole process and leaves it changed, so code that runs later in
// this process sees these values.
TEST(AppFoldersTest, ProcessFoldersUseTheVariablesAndCreateTheDataFolders) {
  TempFolder temp;
  ::setenv("HOME", (temp / "home").getFullPathName().toRawUTF8(), 1);
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  ::setenv("XDG_DATA_HOME", (temp / "data").getFullPathName().toRawUTF8(), 1);

  // XDG_CONFIG_HOME is relative here, so the path falls back to .config below HOME.
  EXPECT_EQ(getSettingsFile(), temp / "home/.config/Larkspindle/Morvanta/settings.xml");
  EXPECT_FALSE((temp / "home/.config").exists()) << "finding the settings file creates nothing";

  // Unlike the settings lookup, this call makes the folder, including the parents that are
  // missing.
  EXPECT_EQ(getAppDataFolder(), temp / "data/Larkspindle/Morvanta");
  EXPECT_TRUE((temp / "data/Larkspindle/Morvanta").isDirectory());
  EXPECT_EQ(getPresetsFolder(), temp / "data/Larkspindle/Morvanta/presets");
  EXPECT_TRUE((temp / "data/Larkspindle/Morvanta/presets").isDirectory());

  // A data home that cannot be made (a file stands in the way): no folders.
  temp.write("blocked", juce::String("x"));
  ::setenv("XDG_DATA_HOME", (temp / "blocked").getFullPathName().toRawUTF8(), 1);
  // The variable is read again on each call, so the new value takes effect at once. A folder
  // cannot be made below a plain file, and the failure passes from the data folder to the presets
  // folder and on to the file path.
  EXPECT_EQ(getAppDataFolder(), juce::File());
  EXPECT_EQ(getPresetsFolder(), juce::File());
  EXPECT_EQ(getJsonFilePath("Mine"), juce::File()) << "no presets folder: callers get the empty file";
}

// A usable name is 1 to 100 characters long, is neither "." nor "..", and holds no slash,
// backslash or control character, including 0x7f and 0x85. Dots are otherwise fine: "..." and
// ".hidden" pass, since neither leads out of the folder.
TEST(AppFoldersTest, JsonFilePathsAcceptOnlyPlainNames) {
  TempFolder temp;
  const auto presets = temp / "presets";
  presets.createDirectory();
  const struct {
    juce::String name;
    bool usable;
  } cases[] = {
      {"My Voice", true},
      {juce::CharPointer_UTF8("\xe5\xa3\xb0 \xe3\x81\x82"), true},
      {".hidden", true},
      {"...", true},
      {juce::String::repeatedString("a", 100), true},
      {juce::String::repeatedString("a", 101), false},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"../x", false},
      {"/abs", false},
      {"a\\b", false},
      {"tab\there", false},
      {"line\nbreak", false},
      {juce::String::charToString(0x7f), false},
      {juce::String::charToString(0x85), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(isUsablePresetName(c.name), c.usable);
    const auto file = jsonFilePathIn(presets, c.name);
    if (c.usable) {
      EXPECT_EQ(file, presets.getChildFile(c.name + ".json"));
      // Shows that the name stayed a single path component: getChildFile would resolve ".." or a
      // slash and land in another folder.
      EXPECT_EQ(file.getParentDirectory(), presets);
    } else {
      EXPECT_EQ(file, juce::File());
    }
  }
  // A good name is not enough: without a presets folder the answer is still the empty file.
  EXPECT_EQ(jsonFilePathIn(juce::File(), "Mine"), juce::File());
}

// The search starts in the given folder and moves up one parent at a time, looking in each folder
// itself and in its Resources subfolder. "inside" is thus found from a/b/c by way of a/Resources.
TEST(AppFoldersTest, FindFolderUpwardsOnATemporaryTree) {
  TempFolder temp;
  const auto start = temp / "a/b/c";
  start.createDirectory();
  (temp / "a/b/c/here").createDirectory();
  (temp / "a/parent").createDirectory();
  (temp / "a/Resources/inside").createDirectory();
  (temp / "x/y").createDirectory();
  temp.write("x/Resources/notAFolder", juce::String("file"));

  EXPECT_EQ(findFolderUpwards(start, "here"), temp / "a/b/c/here") << "a hit at the start";
  EXPECT_EQ(findFolderUpwards(start, "parent"), temp / "a/parent") << "a hit at a parent";
  EXPECT_EQ(findFolderUpwards(start, "inside"), temp / "a/Resources/inside") << "through Resources";
  // The climb goes on above the temporary folder, where the test has no control over what exists.
  // A random name rules out a chance hit there.
  EXPECT_EQ(findFolderUpwards(start, "nowhere-" + juce::Uuid().toString()), juce::File()) << "none";
  EXPECT_EQ(findFolderUpwards(start, "Resources"), temp / "a/Resources");
  EXPECT_EQ(findFolderUpwards(temp / "x/y", "notAFolder"), juce::File()) << "a file is not a folder";
}

// A Resources folder beside the executable wins. Without one the answer is ../share/morvanta,
// given even when that folder does not exist.
TEST(AppFoldersTest, ResourceRootIsBesideTheExecutableOrInShare) {
  TempFolder temp;
  (temp / "bin").createDirectory();
  EXPECT_EQ(resourceRootFor(temp / "bin"), temp / "share/morvanta");
  EXPECT_FALSE((temp / "share").exists()) << "the resource root is never created";
  (temp / "bin/Resources").createDirectory();
  EXPECT_EQ(resourceRootFor(temp / "bin"), temp / "bin/Resources");

  // The build copies the resources next to the test programs.
  EXPECT_EQ(getCommonAppDataFolder(), getBundleExecutableFolder().getChildFile("Resources"));
  EXPECT_TRUE(getTranslationsFolder().isDirectory());
  EXPECT_EQ(getFontsFolder(), getCommonAppDataFolder().getChildFile("fonts"));
  EXPECT_EQ(getModelsFolder(), getCommonAppDataFolder().getChildFile("models"));
}

// The language code is the file name without .txt and the shown name comes from the "language:"
// line. Text files without that line, files of another type and files in subfolders are left out.
TEST(AppFoldersTest, InterfaceLanguagesAreTheFilesThatNameTheirLanguage) {
  TempFolder temp;
  temp.write("zz.txt", juce::String("language: Zed\ncountries: zz\n"));
  temp.write("aa.txt", juce::String("language: Aa\n"));
  temp.write("nameless.txt", juce::String("countries: xx\n\"Loading...\" = \"...\"\n"));
  temp.write("notes.md", juce::String("language: Markdown\n"));
  temp.write("sub/deep.txt", juce::String("language: Deep\n"));
  // The result is sorted by code: zz.txt is written first but listed last.
  const std::vector<InterfaceLanguage> expected{{"aa", "Aa"}, {"zz", "Zed"}};
  EXPECT_EQ(listInterfaceLanguages(temp.path()), expected);
  EXPECT_TRUE(listInterfaceLanguages(temp / "missing").empty());

  const std::vector<InterfaceLanguage> shipped{
      {"en-us", "English"},
      {"ja-jp", juce::CharPointer_UTF8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e")},
      {"zh", juce::CharPointer_UTF8("\xe4\xb8\xad\xe6\x96\x87")}};
  EXPECT_EQ(listInterfaceLanguages(), shipped);
}

}  // namespace
}  // namespace morvanta
