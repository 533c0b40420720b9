/*
 * Builds the single-field dialog and shows it later from the message thread. The constructor ties
 * the OK button to the field's text; showTextInputDialog hands the dialog to the overlay in a
 * posted call and reads the field back when the overlay reports its result. Safe pointers guard
 * each step, since the parent or the dialog may be gone by then.
 */
#include "ui/editor/TextInputDialog.h"

#include "ui/editor/MessageDialogs.h"

namespace morvanta {

TextInputDialog::TextInputDialog(const juce::String& title, const juce::String& message, const juce::String& label,
                                 const juce::String& initialText)
    : ModalOverlay(title, message, 0), field_(std::make_shared<juce::TextEditor>(label)) {
  field_->setFont(juce::Font(16.0f));
  field_->setSize(100, 25);
  field_->setIndents(8, 4);
  field_->setMultiLine(false);
  // Return and Escape go on to the dialog's OK and Cancel.
  field_->setEscapeAndReturnKeysConsumed(false);
  field_->setText(initialText, false);
  field_->onTextChange = [this] { updateOkButton(); };
  addComponent(field_);
  addOkCancelButtons(*this, {}, {});
  // Has to follow addOkCancelButtons, because okButton() reads the first button; it sets the state
  // for the initial text, which was set without a notification.
  updateOkButton();
}

void TextInputDialog::updateOkButton() { okButton().setEnabled(field_->getText().isNotEmpty()); }

juce::Component::SafePointer<TextInputDialog> showTextInputDialog(juce::Component& parent, const juce::String& title,
                                                                  const juce::String& message,
                                                                  const juce::String& label,
                                                                  const juce::String& initialText,
                                                                  std::function<void(const juce::String&)> onDone) {
  auto dialog = std::make_unique<TextInputDialog>(title, message, label, initialText);
  juce::Component::SafePointer<TextInputDialog> shown(dialog.get());
  // std::function needs a copyable callable and a unique_ptr is not one, so the dialog travels
  // inside a shared_ptr.
  auto pending = std::make_shared<std::unique_ptr<ModalOverlay>>(std::move(dialog));
  juce::MessageManager::callAsync(
      [pending, shown, target = juce::Component::SafePointer<juce::Component>(&parent), done = std::move(onDone)] {
        // With the parent gone nothing is shown, and the dialog is deleted with the last copy of
        // `pending`.
        if (target == nullptr || *pending == nullptr) return;
        ModalOverlay::show(std::move(*pending), *target, [shown, done](int result) {
          if (result == 1 && done && shown != nullptr) done(shown->field().getText());
        });
        if (shown != nullptr) shown->field().grabKeyboardFocus();
      });
  return shown;
}

}  // namespace morvanta
