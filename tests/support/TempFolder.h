#pragma once

// A fresh folder under the system's temporary folder for one test, deleted
// with everything in it when the test ends.

#include <juce_core/juce_core.h>

namespace morvanta::test {

class TempFolder {
 public:
  // A unique name: tests of several processes run side by side.
  TempFolder()
      : folder_(juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getChildFile("morvanta-test-" + juce::Uuid().toString())) {
    folder_.createDirectory();
  }
  ~TempFolder() {
    // Undo anything a test did to the permissions, so everything can go.
    for (const auto& entry : juce::RangedDirectoryIterator(folder_, true, "*", juce::File::findDirectories))
      entry.getFile().setReadOnly(false);
    folder_.setReadOnly(false);
    folder_.deleteRecursively();
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const juce::File& path() const { return folder_; }
  juce::File operator/(const juce::String& relative) const { return folder_.getChildFile(relative); }

  // Writes `bytes` to the file at `relative` (making its folders) and answers it.
  juce::File write(const juce::String& relative, const juce::MemoryBlock& bytes) const {
    auto file = folder_.getChildFile(relative);
    file.getParentDirectory().createDirectory();
    if (bytes.isEmpty()) {
      // (replaceWithData deletes the file for no bytes)
      file.deleteFile();
      file.create();
    } else {
      file.replaceWithData(bytes.getData(), bytes.getSize());
    }
    return file;
  }
  juce::File write(const juce::String& relative, const juce::String& text) const {
    return write(relative, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()));
  }

  // The names of the entries of `relative` ("" for the folder itself), hidden ones too, sorted.
  juce::StringArray entries(const juce::String& relative = {}) const {
    juce::StringArray names;
    const auto where = relative.isEmpty() ? folder_ : folder_.getChildFile(relative);
    // Hidden files count too: temporary files start with a dot.
    for (const auto& entry : juce::RangedDirectoryIterator(where, false, "*", juce::File::findFilesAndDirectories))
      names.add(entry.getFile().getFileName());
    names.sort(false);
    return names;
  }

 private:
  juce::File folder_;
};

}  // namespace morvanta::test
