#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "app/AppVersion.h"

namespace morvanta {

class MainWindow;
class QuitSignals;
class UpdateChecker;

// The JUCE application object: it owns the main window for the whole run and
// fixes the order of start-up (look and feel, quit signals, window, which
// makes the settings store, then the update check, which waits 2 s) and
// shutdown (the update check and a download are cancelled and their threads
// joined, then the window goes, then the settings store is saved and
// deleted). A quit request first ends every open dialog with
// result 0 and asks again 100 ms later, so the dialogs are gone before the
// application quits.
class MainApplication : public juce::JUCEApplication {
 public:
  MainApplication();
  ~MainApplication() override;

  const juce::String getApplicationName() override { return applicationName_; }
  const juce::String getApplicationVersion() override { return applicationVersion; }
  bool moreThanOneInstanceAllowed() override { return true; }
  void initialise(const juce::String& commandLine) override;
  void shutdown() override;
  void anotherInstanceStarted(const juce::String&) override {}
  void systemRequestedQuit() override;
  void memoryWarningReceived() override {}
  bool backButtonPressed() override { return false; }

  // Makes the main window; the caller owns it.
  virtual std::unique_ptr<MainWindow> createWindow();

  MainWindow* mainWindow() const { return mainWindow_.get(); }
  UpdateChecker* updateChecker() const { return updates_.get(); }

 private:
  const juce::String applicationName_;
  std::unique_ptr<MainWindow> mainWindow_;
  std::unique_ptr<QuitSignals> quitSignals_;
  std::unique_ptr<UpdateChecker> updates_;
};

}  // namespace morvanta
