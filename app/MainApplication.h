#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvanta {

class MainWindow;
class QuitSignals;

// The JUCE application object: it owns the main window for the whole run and
// fixes the order of start-up (look and feel, quit signals, window, which
// makes the settings store) and shutdown (window, then saving and deleting
// the settings store). A quit request first ends every open dialog with
// result 0 and asks again 100 ms later, so the dialogs are gone before the
// application quits.
class MainApplication : public juce::JUCEApplication {
 public:
  MainApplication();
  ~MainApplication() override;

  const juce::String getApplicationName() override { return applicationName_; }
  const juce::String getApplicationVersion() override { return "1.0.1"; }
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

 private:
  const juce::String applicationName_;
  std::unique_ptr<MainWindow> mainWindow_;
  std::unique_ptr<QuitSignals> quitSignals_;
};

}  // namespace morvanta
