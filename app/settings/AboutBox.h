#pragma once

// The About box: a modal overlay with the program's name, its version and
// build (`git describe` at configure time, or "unknown"), the processor's
// name, a "Debug info:" line (processing load, the smallest output queue
// fill, the device's sample rate and buffer size) and, when
// "General"/"documentationUrl" is an https address, a link that opens it in
// the browser (through processLaunchCalls).

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/ModalOverlay.h"

namespace morvanta {

class ApplicationSettings;
class AudioSettingsHost;

// The build id compiled in.
juce::String buildId();

// The processor's name as the system reports it, at most 100 characters with
// control characters removed; "Unknown processor" when there is none.
juce::String processorText(const juce::String& reported);

// "Debug info: <load %.2f>, <fill>, <rate>, <buffer size>" (zeros without a host or device).
juce::String debugInfoText(AudioSettingsHost* host);

class AboutBox : public ModalOverlay {
 public:
  AboutBox(ApplicationSettings& settings, AudioSettingsHost* host);

  static juce::Component::SafePointer<AboutBox> show(juce::Component& parent, ApplicationSettings& settings,
                                                     AudioSettingsHost* host);

  // The documentation link, or null when no usable address is set.
  juce::Button* documentationLink() const { return link_.get(); }
  const juce::String& documentationUrl() const { return documentationUrl_; }

 private:
  juce::String documentationUrl_;
  std::shared_ptr<juce::TextButton> link_;
};

}  // namespace morvanta
