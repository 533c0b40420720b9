// Every committed fuzzer input runs through the same checks as in the fuzzer,
// in every build (under AddressSanitizer in CI too).

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "fuzz/SettingsFileInput.h"
#include "fuzz/TensorRecordsInput.h"

namespace morvanta {
namespace {

TEST(CorpusReplayTest, SettingsFileInputsKeepTheirPromises) {
  const auto folder = juce::File(MORVANTA_FUZZ_CORPUS_DIR).getChildFile("settings_file");
  const auto files = folder.findChildFiles(juce::File::findFiles, false);
  ASSERT_GE(files.size(), 5) << folder.getFullPathName();
  for (const auto& file : files) {
    SCOPED_TRACE(file.getFileName().toStdString());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    test::checkSettingsFileInput(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize());
  }
}

TEST(CorpusReplayTest, TensorRecordInputsKeepTheirPromises) {
  const auto folder = juce::File(MORVANTA_FUZZ_CORPUS_DIR).getChildFile("tensor_records");
  const auto files = folder.findChildFiles(juce::File::findFiles, false);
  ASSERT_GE(files.size(), 10) << folder.getFullPathName();
  for (const auto& file : files) {
    SCOPED_TRACE(file.getFileName().toStdString());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    test::checkTensorRecordsInput(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize());
  }
}

}  // namespace
}  // namespace morvanta
