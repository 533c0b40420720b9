#pragma once

// The name-entry dialog ("Rename Voice", "Rename Preset", "Save As a New
// Preset"): a title, a message, one labelled single-line text field and OK /
// Cancel. OK stays disabled while the field is empty; Return and Escape work
// from inside the field. onDone gets the text, and runs only for OK.

#include <functional>

#include "ui/editor/ModalOverlay.h"

namespace morvanta {

class TextInputDialog : public ModalOverlay {
 public:
  TextInputDialog(const juce::String& title, const juce::String& message, const juce::String& label,
                  const juce::String& initialText);

  juce::TextEditor& field() { return *field_; }
  juce::TextButton& okButton() { return *buttons()[0]; }

 private:
  void updateOkButton();

  std::shared_ptr<juce::TextEditor> field_;
};

// Shows the dialog on `parent` (posted to the message thread); the field has
// the keyboard focus.
juce::Component::SafePointer<TextInputDialog> showTextInputDialog(juce::Component& parent, const juce::String& title,
                                                                  const juce::String& message,
                                                                  const juce::String& label,
                                                                  const juce::String& initialText,
                                                                  std::function<void(const juce::String&)> onDone);

}  // namespace morvanta
