/*
 * Shows the editor in the main window and links it with the settings panel and the application
 * object. The constructor that takes a holder delegates to the general one with the processor's
 * editor, then keeps the holder, so the processor outlives the editor it made. The window's
 * position is read from the settings store on construction and handed back on destruction.
 */
#include "app/MainWindow.h"

#include "app/ApplicationSettings.h"
#include "app/AudioDeviceHolder.h"
#include "app/WindowContent.h"
#include "app/WindowPlacement.h"
#include "app/settings/SettingsWindow.h"
#include "processor/VoiceProcessor.h"

namespace morvanta {
namespace {

juce::String applicationName() {
  if (auto* app = juce::JUCEApplicationBase::getInstance()) return app->getApplicationName();
  return "Morvanta";
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<juce::Component> editor, bool resizable)
    : juce::DocumentWindow(
          applicationName(),
          juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton) {
  auto* settings = ApplicationSettings::getInstance();
  // The window takes ownership of the content and, through the true, its size. This must precede
  // the placement below, which works from getLocalBounds().
  setContentOwned(new WindowContent(std::move(editor)), true);

  std::vector<juce::Rectangle<int>> areas;
  const auto& displays = juce::Desktop::getInstance().getDisplays();
  for (const auto& display : displays.displays) areas.push_back(display.userArea);
  const auto* primary = displays.getPrimaryDisplay();
  // Without a primary display, an area of the window's own size at the origin stands in for it.
  const auto primaryArea = primary != nullptr ? primary->userArea : juce::Rectangle<int>(0, 0, getWidth(), getHeight());
  const int x = settings != nullptr ? settings->getWindowX() : windowPositionNotStored;
  const int y = settings != nullptr ? settings->getWindowY() : windowPositionNotStored;
  setTopLeftPosition(placeWindow(x, y, getLocalBounds(), areas, primaryArea));
  setResizable(resizable, false);
}

MainWindow::MainWindow(std::unique_ptr<AudioDeviceHolder> holder)
    : MainWindow(std::unique_ptr<juce::Component>(holder->processor().createEditorIfNeeded())) {
  // Taken over only now, since a delegating constructor cannot initialise members beside the
  // delegation.
  holder_ = std::move(holder);
  setAudioSettingsHost(holder_.get());
}

MainWindow::~MainWindow() {
  // Looks the store up without creating it, so a late destruction does not bring a new one to
  // life.
  if (auto* settings = ApplicationSettings::getInstanceWithoutCreating()) settings->setWindowPosition(getX(), getY());
  if (holder_ != nullptr) {
    holder_->stopPlaying();
    // The window, not the processor, owns the editor: the processor must let
    // go of it before it is destroyed, or it keeps a dangling active editor.
    auto& processor = holder_->processor();
    if (auto* editor = processor.getActiveEditor()) processor.editorBeingDeleted(editor);
  }
  // Destroys the editor while the processor it refers to still exists; the holder goes last.
  clearContentComponent();
  audioSettingsHost_ = nullptr;
  holder_.reset();
}

// The cast holds because the constructor installs a WindowContent; once the destructor has cleared
// the content, this must not be called.
WindowContent& MainWindow::content() const { return *static_cast<WindowContent*>(getContentComponent()); }

void MainWindow::openSettings() {
  auto* settings = ApplicationSettings::getInstance();
  if (settings == nullptr || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0) return;
  SettingsWindow::show(*getContentComponent(), *settings, audioSettingsHost_);
}

bool MainWindow::keyPressed(const juce::KeyPress& key) {
  // commandModifier is Ctrl on Linux and Command on macOS. Returning true marks the key as used,
  // so it goes no further.
  if (key == juce::KeyPress(',', juce::ModifierKeys::commandModifier, 0)) {
    openSettings();
    return true;
  }
  return juce::DocumentWindow::keyPressed(key);
}

void MainWindow::closeButtonPressed() {
  if (auto* app = juce::JUCEApplicationBase::getInstance()) app->systemRequestedQuit();
}

}  // namespace morvanta
