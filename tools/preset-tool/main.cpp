// preset-tool: checks preset documents and predefined-voice blocks, and
// rewrites a preset in its canonical form.
//
//   preset-tool check FILE...      one line per file: "FILE: ok (...)" or
//                                  "FILE: error: <key path>: <reason>", then
//                                  its "FILE: warning: ..." lines
//   preset-tool roundtrip IN OUT   reads IN and writes OUT atomically in
//                                  canonical form
//
// Exit status: 0 when every file is fine, 1 on any error, 2 for usage errors.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/AtomicFile.h"
#include "processor/PredefinedVoices.h"
#include "processor/PresetDocument.h"
#include "processor/StrictJson.h"

namespace {

using namespace morvanta;

constexpr int exitOk = 0;
constexpr int exitError = 1;
constexpr int exitUsage = 2;

void printLine(const juce::String& line) { std::printf("%s\n", line.toRawUTF8()); }

int usage() {
  std::fprintf(stderr,
               "usage: preset-tool check FILE...\n"
               "       preset-tool roundtrip IN OUT\n");
  return exitUsage;
}

// The file's bytes, or the reason they cannot be had.
juce::Result loadBytes(const juce::File& file, juce::MemoryBlock& bytes) {
  if (!file.existsAsFile()) return juce::Result::fail("no such file");
  if (file.getSize() > maxJsonBytes) return juce::Result::fail("larger than 64 MiB");
  if (!file.loadFileAsData(bytes)) return juce::Result::fail("cannot read the file");
  return juce::Result::ok();
}

void printWarnings(const juce::String& name, const juce::StringArray& warnings) {
  for (const auto& warning : warnings) printLine(name + ": warning: " + warning);
}

// The bytes of a file named on the command line; on failure prints its error
// line and answers false.
bool loadOrReport(const juce::String& name, juce::MemoryBlock& bytes) {
  const auto loaded = loadBytes(juce::File::getCurrentWorkingDirectory().getChildFile(name), bytes);
  if (loaded.failed()) printLine(name + ": error: " + loaded.getErrorMessage());
  return loaded.wasOk();
}

// The preset document in the bytes; on failure prints its error line and
// warnings and answers none.
std::optional<PresetReadResult> readOrReport(const juce::String& name, const juce::MemoryBlock& bytes) {
  auto read = readPresetDocument(bytes.getData(), static_cast<std::int64_t>(bytes.getSize()));
  if (read.ok()) return read;
  printLine(name + ": error: " + read.result.getErrorMessage());
  printWarnings(name, read.warnings);
  return std::nullopt;
}

juce::String counts(const PresetReadResult& read) {
  const auto& state = read.document->mapState;
  return juce::String(state.sources().size()) + " sources, " + juce::String(state.waypoints().size()) + " waypoints";
}

bool checkFile(const juce::String& name) {
  juce::MemoryBlock bytes;
  if (!loadOrReport(name, bytes)) return false;
  if (hasPredefinedVoicesMagic(bytes.getData(), bytes.getSize())) {
    const auto read = readPredefinedVoiceBlock(bytes.getData(), bytes.getSize());
    if (read.result.failed()) {
      printLine(name + ": error: " + read.result.getErrorMessage());
      return false;
    }
    printLine(name + ": ok (" + juce::String(read.library->sources().size()) + " predefined voices)");
    return true;
  }
  const auto read = readOrReport(name, bytes);
  if (!read) return false;
  printLine(name + ": ok (" + counts(*read) + ")");
  printWarnings(name, read->warnings);
  return true;
}

int roundTrip(const juce::String& in, const juce::String& out) {
  juce::MemoryBlock bytes;
  if (!loadOrReport(in, bytes)) return exitError;
  const auto read = readOrReport(in, bytes);
  if (!read) return exitError;
  printWarnings(in, read->warnings);
  const auto canonical = writePresetDocument(*read->document, read->probe);
  const auto target = juce::File::getCurrentWorkingDirectory().getChildFile(out);
  if (auto written = writeFileAtomically(target, canonical); written.failed()) {
    printLine(out + ": error: " + written.getErrorMessage());
    return exitError;
  }
  printLine(in + " -> " + out + ": " + counts(*read) + ", " + juce::String(canonical.getSize()) + " bytes");
  return exitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "check") {
    if (argc < 3) return usage();
    bool allFine = true;
    for (int i = 2; i < argc; ++i) allFine = checkFile(juce::String::fromUTF8(argv[i])) && allFine;
    return allFine ? exitOk : exitError;
  }
  if (command == "roundtrip") {
    if (argc != 4) return usage();
    return roundTrip(juce::String::fromUTF8(argv[2]), juce::String::fromUTF8(argv[3]));
  }
  return usage();
}
