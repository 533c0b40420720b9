/*
 * Carries the application from JUCE's start-up to its exit. initialise() builds the window around
 * an AudioDeviceHolder and gives the same settings store to the update checker. A quit request
 * ends in quit(), after which JUCE calls shutdown(), where everything that writes settings must
 * finish before they are saved.
 */
#include "app/MainApplication.h"

#include "app/ApplicationSettings.h"
#include "app/AudioDeviceHolder.h"
#include "app/LoadingComponent.h"
#include "app/MainWindow.h"
#include "app/QuitRequest.h"
#include "app/QuitSignals.h"
#include "app/update/UpdateChecker.h"
#include "ui/editor/AppLookAndFeel.h"

namespace morvanta {

MainApplication::MainApplication() : applicationName_("Morvanta") {}

MainApplication::~MainApplication() = default;

std::unique_ptr<MainWindow> MainApplication::createWindow() {
  if (auto* settings = ApplicationSettings::getInstance())
    return std::make_unique<MainWindow>(std::make_unique<AudioDeviceHolder>(*settings));
  return std::make_unique<MainWindow>(std::make_unique<LoadingComponent>());
}

void MainApplication::initialise(const juce::String&) {
  installAppLookAndFeel();
  quitSignals_ = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });
  // Dropped first, because plain assignment would build the new window while the old one still
  // existed.
  mainWindow_.reset();
  mainWindow_ = createWindow();
  mainWindow_->setVisible(true);
  if (auto* settings = ApplicationSettings::getInstance()) {
    // The window is looked up at each call, so the checker gets null, not a stale pointer, when
    // there is none.
    updates_ = std::make_unique<UpdateChecker>(
        *settings,
        [this]() -> juce::Component* { return mainWindow_ != nullptr ? mainWindow_->getContentComponent() : nullptr; },
        UpdateCheckOptions::forThisProcess());
    updates_->start();
  }
}

void MainApplication::shutdown() {
  updates_.reset();
  // Needs the holder alive, so it comes before the window that owns it is destroyed.
  if (mainWindow_ != nullptr && mainWindow_->holder() != nullptr) mainWindow_->holder()->savePluginState();
  // Destroying the window stores its position and the audio set-up, which the save below then
  // writes.
  mainWindow_.reset();
  if (auto* settings = ApplicationSettings::getInstanceWithoutCreating()) settings->save();
  ApplicationSettings::deleteInstance();
  quitSignals_.reset();
}

void MainApplication::systemRequestedQuit() {
  closeModalComponentsThenQuit([] { quit(); },
                               [] {
                                 // This runs later from a timer, so the application is looked up
                                 // again and nothing happens if it has gone.
                                 if (auto* app = juce::JUCEApplicationBase::getInstance()) app->systemRequestedQuit();
                               });
}

}  // namespace morvanta
