/*
 * Gathers version, processor and audio readings into the message text of a modal overlay and adds
 * a documentation link when the configured address passes checkServiceUrl. The text is built once,
 * in the constructor, so the readings are those of the moment the box was opened. show() creates
 * the box, hands it to the overlay code and returns a pointer that does not own it.
 */
#include "app/settings/AboutBox.h"

#include <iostream>

#include "app/AppVersion.h"
#include "app/ApplicationSettings.h"
#include "app/ProcessLaunch.h"
#include "app/settings/AudioSettingsHost.h"
#include "app/settings/BuildInfo.h"
#include "app/update/ServiceUrl.h"
#include "ui/editor/AppColours.h"
#include "ui/editor/MessageDialogs.h"

namespace morvanta {

juce::String buildId() { return MORVANTA_BUILD_ID; }

juce::String processorText(const juce::String& reported) {
  juce::String text;
  // Drops the characters below 0x20 and those from 0x7f to 0x9f; 0xa0 and above stay.
  for (auto p = reported.getCharPointer(); !p.isEmpty(); ++p)
    if (*p >= 0x20 && !(*p >= 0x7f && *p < 0xa0)) text += *p;
  // Trimmed before the cut, so leading blanks do not use up the 100 characters. A name of blanks
  // alone ends up empty and gives the fallback.
  text = text.trim().substring(0, 100);
  return text.isNotEmpty() ? text : TRANS("Unknown processor");
}

juce::String debugInfoText(AudioSettingsHost* host) {
  double load = 0.0;
  int fill = 0, rate = 0, bufferSize = 0;
  if (host != nullptr) {
    load = host->processingLoad();
    fill = host->minimumFillHistory();
    // A host without an open device still reports load and fill; rate and buffer size then stay 0.
    if (auto* device = host->audioDeviceManager().getCurrentAudioDevice()) {
      rate = juce::roundToInt(device->getCurrentSampleRate());
      bufferSize = device->getCurrentBufferSizeSamples();
    }
  }
  // (Not printf: the decimal point must not follow the locale.)
  return "Debug info: " + juce::String(load, 2) + ", " + juce::String(fill) + ", " + juce::String(rate) + ", " +
         juce::String(bufferSize);
}

AboutBox::AboutBox(ApplicationSettings& settings, AudioSettingsHost* host)
    : ModalOverlay("Morvanta",
                   TRANS("Version _").replace("_", applicationVersion) + " (" + buildId() + ")\n" +
                       processorText(juce::SystemStats::getCpuModel()) + "\n" + debugInfoText(host),
                   0) {
  const auto address = settings.getDocumentationUrl();
  // An empty address is no error and just leaves the link out; a non-empty one that is refused is
  // also reported on stderr.
  if (const auto rule = checkServiceUrl(address, false); rule.wasOk()) {
    documentationUrl_ = address;
    link_ = std::make_shared<juce::TextButton>(TRANS("Online Documentation"));
    link_->setSize(100, 24);
    link_->setWantsKeyboardFocus(false);
    link_->onClick = [url = documentationUrl_] { processLaunchCalls().openDocument(url); };
    addComponent(link_);
  } else if (address.isNotEmpty()) {
    std::cerr << "WARNING: \"documentationUrl\" is ignored: " << rule.getErrorMessage() << std::endl;
  }
  addButton(TRANS("OK"), 0, juce::KeyPress(juce::KeyPress::returnKey));
}

juce::Component::SafePointer<AboutBox> AboutBox::show(juce::Component& parent, ApplicationSettings& settings,
                                                      AudioSettingsHost* host) {
  auto box = std::make_unique<AboutBox>(settings, host);
  // Taken before the move below empties `box`. It turns null when the box is deleted, so callers
  // must test it before use.
  juce::Component::SafePointer<AboutBox> shown(box.get());
  ModalOverlay::showAsync(std::move(box), parent, {});
  return shown;
}

}  // namespace morvanta
