// Every committed fuzzer input runs through the same checks as in the fuzzer,
// in every build (under AddressSanitizer in CI too).

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "fuzz/PresetDocumentInput.h"
#include "fuzz/ModelFileInput.h"
#include "fuzz/SettingsFileInput.h"
#include "fuzz/TensorRecordsInput.h"

namespace morvanta {
namespace {

using Check = void (*)(const std::uint8_t*, std::size_t);

// Runs `check` on every file of `folder` (and its sub-folders when asked),
// which must hold at least `minimum` inputs.
void replayFolder(const juce::File& folder, bool recursive, int minimum, Check check) {
  const auto files = folder.findChildFiles(juce::File::findFiles, recursive);
  ASSERT_GE(files.size(), minimum) << folder.getFullPathName();
  for (const auto& file : files) {
    SCOPED_TRACE(file.getFileName().toStdString());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    check(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize());
  }
}

// The same for the corpus folder `name`.
void replayCorpus(const char* name, int minimum, Check check) {
  replayFolder(juce::File(MORVANTA_FUZZ_CORPUS_DIR).getChildFile(name), false, minimum, check);
}

TEST(CorpusReplayTest, SettingsFileInputsKeepTheirPromises) {
  replayCorpus("settings_file", 5, test::checkSettingsFileInput);
}

TEST(CorpusReplayTest, PresetDocumentInputsKeepTheirPromises) {
  replayCorpus("preset_document", 5, test::checkPresetDocumentInput);
  // The committed presets and refused files beside the seeds.
  replayFolder(juce::File(MORVANTA_TEST_DATA_DIR).getChildFile("presets"), true, 40, test::checkPresetDocumentInput);
}

TEST(CorpusReplayTest, TensorRecordInputsKeepTheirPromises) {
  replayCorpus("tensor_records", 10, test::checkTensorRecordsInput);
}

TEST(CorpusReplayTest, ModelFileInputsKeepTheirPromises) { replayCorpus("model_file", 5, test::checkModelFileInput); }

}  // namespace
}  // namespace morvanta
