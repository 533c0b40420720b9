/*
 * Builds the standard dialogs on top of ModalOverlay: a message with one button and a question
 * with OK and Cancel. Each show function fills an overlay, keeps a safe pointer to it for the
 * caller and gives the ownership to showAsync.
 */
#include "ui/editor/MessageDialogs.h"

namespace morvanta {

// Callers depend on the results set here: 1 for OK and 0 for Cancel. An empty text selects the
// translated default.
void addOkCancelButtons(ModalOverlay& overlay, const juce::String& okText, const juce::String& cancelText) {
  const auto ok = okText.isNotEmpty() ? okText : TRANS("OK");
  const auto cancel = cancelText.isNotEmpty() ? cancelText : TRANS("Cancel");
  // Only the OK text decides both sizes: 80 wide gives 100 and 100, 130 wide gives 150 and 75.
  const bool narrow = juce::Font(15.0f).getStringWidthFloat(ok) < 101.0f;
  overlay.addButton(ok, 1, juce::KeyPress(juce::KeyPress::returnKey), narrow ? 100 : 150);
  overlay.addButton(cancel, 0, juce::KeyPress(juce::KeyPress::escapeKey), narrow ? 100 : 75);
}

juce::Component::SafePointer<ModalOverlay> showMessageDialog(int iconType, const juce::String& title,
                                                             const juce::String& message,
                                                             const juce::String& buttonText, juce::Component& parent,
                                                             std::function<void(int)> callback) {
  // The single button carries 0, the same result as Cancel in the pair, so callers must not read 0
  // as a refusal here.
  auto overlay = std::make_unique<ModalOverlay>(title, message, iconType);
  overlay->addButton(buttonText.isNotEmpty() ? buttonText : TRANS("OK"), 0, juce::KeyPress(juce::KeyPress::returnKey),
                     0);
  juce::Component::SafePointer<ModalOverlay> shown(overlay.get());
  ModalOverlay::showAsync(std::move(overlay), parent, std::move(callback));
  return shown;
}

juce::Component::SafePointer<ModalOverlay> showOkCancelDialog(const juce::String& title, const juce::String& message,
                                                              const juce::String& okText,
                                                              const juce::String& cancelText, juce::Component& parent,
                                                              std::function<void(int)> callback) {
  auto overlay = std::make_unique<ModalOverlay>(title, message, infoIconKind);
  addOkCancelButtons(*overlay, okText, cancelText);
  // Must precede the move, after which `overlay` is null.
  juce::Component::SafePointer<ModalOverlay> shown(overlay.get());
  ModalOverlay::showAsync(std::move(overlay), parent, std::move(callback));
  return shown;
}

}  // namespace morvanta
