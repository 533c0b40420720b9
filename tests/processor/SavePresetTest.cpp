// Saving a preset file: atomic, reported, checked, and the name stored only
// after the file was written.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>

#include "app/AppFolders.h"
#include "app/AtomicFile.h"
#include "processor/PresetDocument.h"
#include "tests/processor/PresetFixture.h"

namespace morvanta {
namespace {

// Points XDG_DATA_HOME at a fresh folder for the test.
class SavePreset : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    ASSERT_TRUE(home_.createDirectory());
    ::setenv("XDG_DATA_HOME", home_.getFullPathName().toRawUTF8(), 1);
  }
  void TearDown() override {
    if (hadOld_)
      ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    home_.deleteRecursively();
  }

  juce::File presets() const { return getPresetsFolder(); }
  // Every file in the presets folder, temporary ones included.
  juce::StringArray presetFiles() const {
    juce::StringArray names;
    for (const auto& file : presets().findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
      names.add(file.getFileName());
    names.sort(false);
    return names;
  }

  juce::File home_ = juce::File::createTempFile("presets-home");
  bool hadOld_ = false;
  std::string old_;
};

TEST_F(SavePreset, WritesTheDocumentUnderTheNameAndThenStoresTheName) {
  auto document = test::makeFullDocument();
  const auto saved = savePreset(*document, test::fullProbe, "Evening Set");
  ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();
  EXPECT_EQ(document->presetName, "Evening Set");
  const auto file = presets().getChildFile("Evening Set.json");
  EXPECT_EQ(test::asText(test::fileBytes(file)), test::asText(writePresetDocument(*document, test::fullProbe)));
  EXPECT_EQ(presetFiles(), juce::StringArray("Evening Set.json"));

  // Saving again replaces the file whole.
  document->inputGain = 2.0;
  ASSERT_TRUE(savePreset(*document, std::nullopt, "Evening Set").wasOk());
  const auto read = test::readBytes(test::fileBytes(file));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.document->inputGain, 2.0);
  EXPECT_EQ(read.probe, juce::Point<double>());
}

TEST_F(SavePreset, RefusesNamesThatCannotNameAFile) {
  auto document = test::makeFullDocument();
  const juce::String names[] = {"",
                                ".",
                                "..",
                                "a/b",
                                "../x",
                                "/abs",
                                "back\\slash",
                                "tab\there",
                                juce::String::charToString(1),
                                "line\nbreak",
                                juce::String::repeatedString("n", 101)};
  for (const auto& name : names) {
    const auto saved = savePreset(*document, std::nullopt, name);
    EXPECT_TRUE(saved.failed()) << name;
    EXPECT_TRUE(saved.getErrorMessage().contains("cannot name a preset file")) << saved.getErrorMessage();
    EXPECT_EQ(document->presetName, "Full Preset");
  }
  EXPECT_TRUE(presetFiles().isEmpty()) << presetFiles().joinIntoString(", ");
  EXPECT_TRUE(home_.findChildFiles(juce::File::findFiles, true, "*.json").isEmpty()) << "nothing anywhere";
}

TEST_F(SavePreset, ADocumentThatWouldNotReadBackIsNotSaved) {
  auto document = test::makeFullDocument();
  ASSERT_TRUE(savePreset(*document, std::nullopt, "Kept").wasOk());
  const auto old = test::fileBytes(presets().getChildFile("Kept.json"));

  auto* point = dynamic_cast<PointSourceNode*>(document->mapState.sources()[1].get());
  point->data[5] = std::numeric_limits<float>::quiet_NaN();
  const auto saved = savePreset(*document, std::nullopt, "Kept");
  ASSERT_TRUE(saved.failed());
  EXPECT_TRUE(saved.getErrorMessage().startsWith(
      "the preset cannot be saved: voice.sources[1].data: value 5 is not a finite number (source \"Clear"))
      << saved.getErrorMessage();
  EXPECT_EQ(test::fileBytes(presets().getChildFile("Kept.json")), old);
  EXPECT_EQ(presetFiles(), juce::StringArray("Kept.json"));
}

TEST_F(SavePreset, AFailedWriteKeepsTheOldFileAndTheOldName) {
  auto document = test::makeFullDocument();
  const auto file = presets().getChildFile("Limited.json");
  ASSERT_TRUE(file.replaceWithText("old bytes"));
  document->presetName = "Before";

  // A child process whose files may not grow beyond 1 KiB: the write fails
  // with EFBIG (SIGXFSZ ignored), also for root.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    const auto saved = savePreset(*document, std::nullopt, "Limited");
    if (saved.wasOk()) ::_exit(11);
    if (document->presetName != "Before") ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(file.loadFileAsString(), "old bytes");
  EXPECT_EQ(presetFiles(), juce::StringArray("Limited.json")) << "no temporary file left";
}

TEST_F(SavePreset, AFailedRenameKeepsTheOldFileAndTheOldName) {
  auto document = test::makeFullDocument();
  const auto file = presets().getChildFile("Renamed.json");
  ASSERT_TRUE(file.replaceWithText("old bytes"));
  auto& calls = atomicWriteCalls();
  const auto saved = calls;
  calls.renameFile = [](const char*, const char*) {
    errno = EACCES;
    return -1;
  };
  const auto result = savePreset(*document, std::nullopt, "Renamed");
  calls = saved;
  EXPECT_TRUE(result.failed());
  EXPECT_EQ(document->presetName, "Full Preset");
  EXPECT_EQ(file.loadFileAsString(), "old bytes");
  EXPECT_EQ(presetFiles(), juce::StringArray("Renamed.json"));
}

}  // namespace
}  // namespace morvanta
