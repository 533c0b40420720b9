/*
 * Builds the settings overlay from toggles, lists, the audio panel and the shortcut table, and
 * writes each change to ApplicationSettings as it is made. The constructor creates the rows with
 * mostly empty texts; retranslate() then fills in texts and translated lists, and runs again when
 * the interface language changes. Audio and MIDI choices go to the host first, if there is one,
 * and are then stored. Settings are saved through the callback that show() gives to the overlay,
 * so a window made without show() does not get that save.
 */
#include "app/settings/SettingsWindow.h"

#include "app/ApplicationSettings.h"
#include "app/settings/AboutBox.h"
#include "app/settings/AudioDevicePanel.h"
#include "app/settings/AudioSettingsHost.h"
#include "app/settings/SettingRow.h"
#include "app/settings/ShortcutSettingsRow.h"
#include "processor/ModelChangeEvents.h"
#include "ui/editor/AppColours.h"
#include "ui/editor/MessageDialogs.h"

namespace morvanta {
namespace {

constexpr int headerButtonSize = 24;

// A list that reads its entries again whenever it is opened.
class RefreshingList : public juce::ComboBox {
 public:
  std::function<void()> beforePopup;
  void showPopup() override {
    // Runs before the base class opens the menu, so the menu is built from the new entries.
    if (beforePopup) beforePopup();
    juce::ComboBox::showPopup();
  }
};

std::shared_ptr<juce::ToggleButton> makeToggle(bool on, std::function<void(bool)> changed) {
  auto toggle = std::make_shared<juce::ToggleButton>();
  toggle->setSize(320, SettingRow::rowHeight);
  toggle->setToggleState(on, juce::dontSendNotification);
  toggle->setWantsKeyboardFocus(false);
  // The handler belongs to the toggle, so a raw pointer is valid whenever it runs; capturing the
  // shared_ptr would make the toggle own itself and never be freed.
  auto* raw = toggle.get();
  toggle->onClick = [raw, changed = std::move(changed)] { changed(raw->getToggleState()); };
  return toggle;
}

// The cast is unchecked: pass only rows built around a ComboBox, not noDeviceRow_, whose control
// is a Label.
juce::ComboBox& listOf(SettingRow& row) { return static_cast<juce::ComboBox&>(row.control()); }

}  // namespace

// The small round buttons of the header: an "i" for About, a cross for Close.
class SettingsWindow::HeaderButton : public juce::Button {
 public:
  HeaderButton(const juce::String& id, bool cross) : juce::Button(id), cross_(cross) {
    setComponentID(id);
    setWantsKeyboardFocus(false);
    setSize(headerButtonSize, headerButtonSize);
  }

  void paintButton(juce::Graphics& g, bool highlighted, bool down) override {
    // A button of 24 leaves a circle 20 across; the cross then reaches 4 to each side of its
    // centre.
    const auto area = getLocalBounds().toFloat().reduced(2.0f);
    auto colour = findColour(AppColourIds::overlayTitleText).withAlpha(down ? 1.0f : highlighted ? 0.9f : 0.7f);
    g.setColour(colour);
    g.drawEllipse(area, 1.2f);
    const auto c = area.getCentre();
    if (cross_) {
      const float r = area.getWidth() * 0.2f;
      g.drawLine(c.x - r, c.y - r, c.x + r, c.y + r, 1.6f);
      g.drawLine(c.x - r, c.y + r, c.x + r, c.y - r, 1.6f);
    } else {
      g.fillEllipse(c.x - 1.2f, area.getY() + area.getHeight() * 0.25f, 2.4f, 2.4f);
      g.fillRect(c.x - 1.0f, c.y - 1.5f, 2.0f, area.getHeight() * 0.32f);
    }
  }

 private:
  const bool cross_;
};

SettingsWindow::SettingsWindow(ApplicationSettings& settings, AudioSettingsHost* host, juce::Component& dialogParent,
                               SettingsWindowOptions options)
    : ModalOverlay(TRANS("Settings"), {}, 0),
      settings_(settings),
      host_(host),
      dialogParent_(dialogParent),
      options_(std::move(options)),
      about_(std::make_unique<HeaderButton>("about", false)),
      close_(std::make_unique<HeaderButton>("close", true)) {
  for (auto* button : {about_.get(), close_.get()}) addAndMakeVisible(*button);
  about_->onClick = [this] { AboutBox::show(dialogParent_, settings_, host_); };
  close_->onClick = [this] { exitModalState(0); };

  // The index is noted just before the header is added, so that retranslate() can set its text
  // later. The other two headers work the same way.
  generalHeader_ = items().size();
  addSectionHeader({});
  checkUpdates_ = makeToggle(settings_.getCheckUpdates(), [this](bool on) { settings_.setCheckUpdates(on); });
  addComponent(checkUpdates_);
  tooltips_ = makeToggle(settings_.getTooltipsEnabled(), [this](bool on) { settings_.setTooltipsEnabled(on); });
  addComponent(tooltips_);
  languageRow_ = std::make_shared<SettingRow>(std::make_unique<juce::ComboBox>());
  const auto& languages = settings_.interfaceLanguages();
  // Ids are the index plus 1, since ComboBox reserves 0 for no selection. onChange goes back to
  // the index to find the language code.
  for (std::size_t i = 0; i < languages.size(); ++i) languageList().addItem(languages[i].name, static_cast<int>(i) + 1);
  for (std::size_t i = 0; i < languages.size(); ++i)
    if (languages[i].code == settings_.getInterfaceLanguage())
      languageList().setSelectedId(static_cast<int>(i) + 1, juce::dontSendNotification);
  languageList().onChange = [this] {
    const int index = languageList().getSelectedItemIndex();
    const auto& all = settings_.interfaceLanguages();
    if (index >= 0 && index < static_cast<int>(all.size()))
      settings_.setInterfaceLanguage(all[static_cast<std::size_t>(index)].code);
  };
  addComponent(languageRow_);

  audioHeader_ = items().size();
  addSectionHeader({});
  // Either audioPanel_ or noDeviceRow_ is created, never both, so code that uses one must test it
  // for null.
  if (host_ != nullptr) {
    audioPanel_ = std::make_shared<AudioDevicePanel>(host_->audioDeviceManager());
    audioPanel_->onChange = [this](const juce::String& error) { storeAudioSetup(error); };
    addComponent(audioPanel_);
  } else {
    auto none = std::make_unique<juce::Label>();
    none->setColour(juce::Label::textColourId, findColour(AppColourIds::overlayMessageText));
    noDeviceRow_ = std::make_shared<SettingRow>(std::move(none));
    addComponent(noDeviceRow_);
  }
  stereoRow_ = std::make_shared<SettingRow>(std::make_unique<juce::ComboBox>());
  stereoChannelList().onChange = [this] {
    const int id = stereoChannelList().getSelectedId();
    // Id 1 stores channel 0 (left) and id 2 stores channel 1 (right).
    if (id > 0) settings_.setStereoInputChannel(id - 1);
  };
  addComponent(stereoRow_);
  auto midiList = std::make_unique<RefreshingList>();
  // Reads the devices again at each opening, so one plugged in while the window is open can be
  // chosen.
  midiList->beforePopup = [this] { refreshMidiDevices(); };
  midiRow_ = std::make_shared<SettingRow>(std::move(midiList));
  midiDeviceList().onChange = [this] { midiDeviceChosen(); };
  addComponent(midiRow_);

  shortcutsHeader_ = items().size();
  addSectionHeader({});
  shortcuts_ =
      std::make_shared<ShortcutTable>(settings_, dialogParent_, host_ != nullptr ? &host_->midiLearnHook() : nullptr);
  addComponent(shortcuts_);

  // Must come last: it uses the rows, the header indices and the shortcut table set up above, and
  // it also fills the stereo and MIDI lists.
  retranslate();
}

SettingsWindow::~SettingsWindow() = default;

juce::Component::SafePointer<SettingsWindow> SettingsWindow::show(juce::Component& parent,
                                                                  ApplicationSettings& settings,
                                                                  AudioSettingsHost* host,
                                                                  SettingsWindowOptions options) {
  auto window = std::make_unique<SettingsWindow>(settings, host, parent, std::move(options));
  juce::Component::SafePointer<SettingsWindow> shown(window.get());
  // The callback captures the settings and not the window, so it does not depend on the window
  // still existing; the settings must outlive it.
  ModalOverlay::showAsync(std::move(window), parent, [&settings](int) { settings.save(); });
  return shown;
}

juce::Button& SettingsWindow::aboutButton() { return *about_; }
juce::Button& SettingsWindow::closeButton() { return *close_; }
juce::ComboBox& SettingsWindow::languageList() { return listOf(*languageRow_); }
juce::ComboBox& SettingsWindow::stereoChannelList() { return listOf(*stereoRow_); }
juce::ComboBox& SettingsWindow::midiDeviceList() { return listOf(*midiRow_); }

void SettingsWindow::retranslate() {
  // Item 0 gets the same text that the constructor passed as the title.
  setItemText(0, TRANS("Settings"));
  setItemText(generalHeader_, TRANS("General"));
  setItemText(audioHeader_, TRANS("Audio"));
  setItemText(shortcutsHeader_, TRANS("Shortcuts"));
  about_->setTooltip(TRANS("About"));
  about_->setTitle(TRANS("About"));
  close_->setTooltip(TRANS("Close"));
  close_->setTitle(TRANS("Close"));
  checkUpdates_->setButtonText(TRANS("Check for Updates on Startup"));
  tooltips_->setButtonText(TRANS("Show Tooltips"));
  languageRow_->setLabelText(TRANS("Language"));
  if (audioPanel_ != nullptr) audioPanel_->retranslate();
  if (noDeviceRow_ != nullptr) {
    noDeviceRow_->setLabelText(TRANS("Audio Device"));
    static_cast<juce::Label&>(noDeviceRow_->control()).setText(TRANS("No audio device"), juce::dontSendNotification);
  }
  stereoRow_->setLabelText(TRANS("When the input is stereo"));
  // The entries themselves are translated, so the list is refilled rather than just relabelled.
  fillStereoChannels();
  midiRow_->setLabelText(TRANS("MIDI Control Device"));
  refreshMidiDevices();
  shortcuts_->retranslate();
  repaint();
}

void SettingsWindow::fillStereoChannels() {
  auto& list = stereoChannelList();
  list.clear(juce::dontSendNotification);
  list.addItem(TRANS("Use the left channel"), 1);
  list.addItem(TRANS("Use the right channel"), 2);
  // Anything but 1 shows the left channel (and is kept until chosen).
  list.setSelectedId(settings_.getStereoInputChannel() == 1 ? 2 : 1, juce::dontSendNotification);
}

void SettingsWindow::refreshMidiDevices() {
  // Kept in step with the list: the device at index i has id i + 1, which midiDeviceChosen()
  // relies on. Without a listing function the list counts as empty.
  midiDevices_ = options_.listMidiInputs ? options_.listMidiInputs() : juce::Array<juce::MidiDeviceInfo>();
  auto& list = midiDeviceList();
  list.clear(juce::dontSendNotification);
  if (midiDevices_.isEmpty()) {
    list.addItem(TRANS("No MIDI Devices Found"), 1);
    // The entry is there only to be read, so it cannot be picked. Even if id 1 were reported,
    // midiDeviceChosen() would reject index 0 against the empty array.
    list.setItemEnabled(1, false);
    list.setTextWhenNothingSelected(TRANS("No MIDI Devices Found"));
    return;
  }
  // Removes the "none found" text left by an earlier call that found no devices.
  list.setTextWhenNothingSelected({});
  // With a host the list shows the device that is really open, otherwise the stored one. If that
  // device is not among the inputs nothing is selected, and the stored identifier is kept.
  const auto open = host_ != nullptr ? host_->openMidiControlDeviceIdentifier() : settings_.getMidiDevice();
  for (int i = 0; i < midiDevices_.size(); ++i) {
    list.addItem(midiDevices_[i].name, i + 1);
    if (open.isNotEmpty() && midiDevices_[i].identifier == open) list.setSelectedId(i + 1, juce::dontSendNotification);
  }
}

void SettingsWindow::midiDeviceChosen() {
  const int index = midiDeviceList().getSelectedId() - 1;
  // No selection is id 0 and so index -1.
  if (index < 0 || index >= midiDevices_.size()) return;
  const auto identifier = midiDevices_[index].identifier;
  if (host_ != nullptr) host_->openMidiControlDevice(identifier);
  // Stored without a host as well, and whether or not the host managed to open the device.
  settings_.setMidiDevice(identifier);
}

void SettingsWindow::storeAudioSetup(const juce::String& error) {
  if (host_ == nullptr) return;
  // Stored at once, so a crash later does not lose the change.
  settings_.setAudioSetup(host_->audioDeviceManager().createStateXml().get());
  // The message comes after storing, so the manager's state is kept even when the device failed to
  // open.
  if (error.isNotEmpty())
    showMessageDialog(warningIconKind, TRANS("Audio Device"),
                      TRANS("The audio device could not be opened: _").replace("_", error), {}, dialogParent_, {});
}

void SettingsWindow::handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) {
  // Both tests are needed: the event must be a language change, and it must come from this
  // settings object.
  if (dynamic_cast<const InterfaceLanguageChangedEvent*>(&event) != nullptr && path.rootId() == settings_.id())
    retranslate();
}

bool SettingsWindow::keyPressed(const juce::KeyPress& key, juce::Component* originator) {
  if (key == juce::KeyPress(juce::KeyPress::escapeKey)) {
    // Leaves the same way as the close button, with result 0. Handled before the base class, so
    // Escape does not reach it.
    exitModalState(0);
    return true;
  }
  return ModalOverlay::keyPressed(key, originator);
}

void SettingsWindow::resized() {
  // The base class goes first, then the header buttons from right to left, because about_ is
  // placed from close_'s position. At a width of 500, close_ is at x = 460 and about_ at 428.
  ModalOverlay::resized();
  const int y = 14;
  close_->setTopLeftPosition(getWidth() - 16 - headerButtonSize, y);
  about_->setTopLeftPosition(close_->getX() - 8 - headerButtonSize, y);
}

}  // namespace morvanta
