/*
 * Saves the workspace under a preset name. savePreset finds the file, serialises the document,
 * reads the bytes back as a trial and only then writes them. The document takes the new name last,
 * so a failure at any step leaves its old name in place.
 */
#include "app/AppFolders.h"
#include "app/AtomicFile.h"
#include "processor/JsonFieldReader.h"
#include "processor/PresetDocument.h"

namespace morvanta {
namespace {

// The reason a document cannot be saved, naming the source when the reader
// refused one ("voice.sources[<index>]...").
juce::String describeRefusal(const VoiceDocument& document, const juce::String& reason) {
  const juce::String prefix = "voice.sources[";
  if (!reason.startsWith(prefix)) return reason;
  // getIntValue stops at the first character that is not a digit, so "12].type: ..." gives 12.
  // This works because the writer keeps the document's source order.
  const int index = reason.substring(prefix.length()).getIntValue();
  const auto& sources = document.mapState.sources();
  // An index outside the list leaves the reason without a name.
  if (index < 0 || index >= static_cast<int>(sources.size())) return reason;
  return reason + " (source " + quotedForMessage(sources[static_cast<std::size_t>(index)]->name) + ")";
}

}  // namespace

juce::Result savePreset(VoiceDocument& document, std::optional<juce::Point<double>> probe, const juce::String& name) {
  const juce::File file = getJsonFilePath(name);
  if (file == juce::File())
    return juce::Result::fail(quotedForMessage(name) + " cannot name a preset file (or there is no presets folder)");

  // The bytes must read back before they may replace anything.
  const auto bytes = writePresetDocument(document, probe, name);
  const auto check = readPresetDocument(bytes.getData(), static_cast<std::int64_t>(bytes.getSize()));
  if (!check.ok())
    return juce::Result::fail("the preset cannot be saved: " +
                              describeRefusal(document, check.result.getErrorMessage()));

  if (auto written = writeFileAtomically(file, bytes); written.failed()) return written;
  document.presetName = name;
  return juce::Result::ok();
}

}  // namespace morvanta
