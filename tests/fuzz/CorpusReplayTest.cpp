// Every committed fuzzer input runs through the same checks as in the fuzzer,
// in every build (under AddressSanitizer in CI too).

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "fuzz/ModelFileInput.h"
#include "fuzz/SettingsFileInput.h"
#include "fuzz/TensorRecordsInput.h"

namespace morvanta {
namespace {

// Runs `check` on every file of the corpus folder `name`, which must hold at
// least `minimum` inputs.
void replayCorpus(const char* name, int minimum, void (*check)(const std::uint8_t*, std::size_t)) {
  const auto folder = juce::File(MORVANTA_FUZZ_CORPUS_DIR).getChildFile(name);
  const auto files = folder.findChildFiles(juce::File::findFiles, false);
  ASSERT_GE(files.size(), minimum) << folder.getFullPathName();
  for (const auto& file : files) {
    SCOPED_TRACE(file.getFileName().toStdString());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    check(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize());
  }
}

TEST(CorpusReplayTest, SettingsFileInputsKeepTheirPromises) {
  replayCorpus("settings_file", 5, test::checkSettingsFileInput);
}

TEST(CorpusReplayTest, TensorRecordInputsKeepTheirPromises) {
  replayCorpus("tensor_records", 10, test::checkTensorRecordsInput);
}

TEST(CorpusReplayTest, ModelFileInputsKeepTheirPromises) { replayCorpus("model_file", 5, test::checkModelFileInput); }

}  // namespace
}  // namespace morvanta
