#pragma once

// Message boxes inside the main window, built on the modal overlay: a message
// with one button, and an OK / Cancel question. OK answers 1 and the Return
// key, Cancel (and the single button of a message) 0; the message box's
// button answers Return. Showing is posted to the message thread, so these
// may be called from anywhere on it, also from inside another dialog's
// callback; nothing is shown when `parent` is gone by then.

#include <functional>

#include "ui/editor/ModalOverlay.h"

namespace morvanta {

// The overlay icon kinds the dialogs use.
inline constexpr int infoIconKind = 1;
inline constexpr int warningIconKind = 2;

// `buttonText` "" means "OK". `callback` (may be empty) gets 0.
juce::Component::SafePointer<ModalOverlay> showMessageDialog(int iconType, const juce::String& title,
                                                             const juce::String& message,
                                                             const juce::String& buttonText, juce::Component& parent,
                                                             std::function<void(int)> callback);

// `okText` "" means "OK", `cancelText` "" means "Cancel". `callback` (may be
// empty) gets 1 for OK and 0 for Cancel.
juce::Component::SafePointer<ModalOverlay> showOkCancelDialog(const juce::String& title, const juce::String& message,
                                                              const juce::String& okText,
                                                              const juce::String& cancelText, juce::Component& parent,
                                                              std::function<void(int)> callback);

// Adds the OK (1, Return) and Cancel (0, Escape) buttons; a wide OK text
// widens its button and narrows Cancel.
void addOkCancelButtons(ModalOverlay& overlay, const juce::String& okText, const juce::String& cancelText);

}  // namespace morvanta
