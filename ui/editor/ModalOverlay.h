#pragma once

// The modal overlay
// -----------------
// The base of every dialog: a floating panel inside the main window (a child
// of a host component, not a window of its own) that runs in JUCE's modal
// state and looks like frosted glass: a blurred picture of what lies behind it,
// tinted, with rounded corners, an optional coloured icon strip on the left, a
// title, a message, optional form rows (section headers, labelled components)
// and a row of buttons, each of which ends the modal state with its value.
//
// Layout (run after every change): the header is 16 high, 56 with a title, 36
// with a message but no title. The content below it flows from the top: a
// message as tall as its text, section headers 20 (advance 28), field labels
// 16 (advance 20), components their own height (advance + 12; a text editor
// directly after one of the same type sits 6 higher), then the buttons, 24
// high. The panel is 420 wide for a plain message, and 360 (with an icon) or
// 320 (without) once it holds a form; buttons then share the width, otherwise
// they keep their widths (100 by default) and align right. A form taller than
// the overlay scrolls (scroll bar and mouse wheel).
//
// Keys: a key press that matches a button's shortcut clicks that button (the
// overlay takes the keyboard focus and its buttons do not, so Return and
// Escape reach it from anywhere in the dialog). Dragging the panel anywhere
// except inside a text editor moves it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace morvanta {

class ModalOverlay : public juce::Component,
                     public juce::KeyListener,
                     public juce::Button::Listener,
                     public juce::ScrollBar::Listener {
 public:
  enum class ItemKind { sectionHeader = 0, fieldLabel = 1, title = 2, message = 3, component = 4 };

  struct Item {
    ItemKind kind;
    juce::String text;
    std::shared_ptr<juce::Component> component;
    int y = 0;
    int height = 0;
  };

  static constexpr int iconStripWidth = 40;
  static constexpr int bottomMargin = 16;
  static constexpr int buttonHeight = 24;

  // `iconKind` 0 shows no icon strip; 1 to 9 pick the icon and its colours
  // (kind 3 has a strip but no icon).
  ModalOverlay(const juce::String& title, const juce::String& message, int iconKind);
  ~ModalOverlay() override;

  void setMessage(const juce::String& message);
  // Replaces the text of the item at `index` (title, message, section header
  // or field label), for example when the interface language changes.
  void setItemText(std::size_t index, const juce::String& text);
  void addSectionHeader(const juce::String& text);
  // A component with a name gets a field label with that name above it.
  void addComponent(std::shared_ptr<juce::Component> component);
  // `width` 0 means the default width.
  void addButton(const juce::String& text, int returnValue, const juce::KeyPress& shortcut = {}, int width = 0);

  virtual int getPanelWidth() const;

  // Makes the overlay a child of `host`, sizes it (no taller than the host),
  // centres it and enters the modal state with the keyboard focus; the
  // overlay is deleted when dismissed, after `onResult` got the value.
  static void show(std::unique_ptr<ModalOverlay> overlay, juce::Component& host, std::function<void(int)> onResult);
  // The same, posted to the message thread (nothing happens if the host is
  // gone by then).
  static void showAsync(std::unique_ptr<ModalOverlay> overlay, juce::Component& host,
                        std::function<void(int)> onResult);

  // Layout results.
  const std::vector<Item>& items() const { return items_; }
  int getHeaderHeight() const { return headerHeight_; }
  int getContentHeight() const { return contentHeight_; }
  int getScrollExtent() const { return scrollExtent_; }
  int getTotalHeight() const { return totalHeight_; }
  int getIconKind() const { return iconKind_; }
  juce::Component& getContentPanel();
  juce::ScrollBar& getScrollBar() { return scrollBar_; }
  const std::vector<std::unique_ptr<juce::TextButton>>& buttons() const { return buttons_; }

  bool keyPressed(const juce::KeyPress& key, juce::Component* originator) override;
  using juce::Component::keyPressed;
  void buttonClicked(juce::Button* button) override;
  void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;

  // While a dialog is open, the close button of the window that holds it
  // still works (it asks the application to quit, which ends the dialog).
  bool canModalEventBeSentToComponent(const juce::Component* target) override;

  void mouseDown(const juce::MouseEvent& event) override;
  void mouseDrag(const juce::MouseEvent& event) override;
  void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
  void paint(juce::Graphics& g) override;
  void resized() override;

 private:
  class ContentPanel;
  class DragRelay;

  bool hasFormItems() const;
  int innerPanelWidth() const;
  int messageWidth() const;
  void layout();
  void relayoutAndResize();
  void startDrag(const juce::MouseEvent& event);
  void continueDrag(const juce::MouseEvent& event);
  void paintBackdrop(juce::Graphics& g, juce::Rectangle<float> bounds);
  void paintIconStrip(juce::Graphics& g);
  void paintTitle(juce::Graphics& g);

  std::vector<Item> items_;
  int iconKind_;
  std::unique_ptr<ContentPanel> content_;
  std::unique_ptr<DragRelay> dragRelay_;
  juce::ScrollBar scrollBar_{true};
  std::vector<std::unique_ptr<juce::TextButton>> buttons_;
  std::vector<int> returnValues_;
  std::vector<int> preferredWidths_;
  std::vector<juce::KeyPress> shortcuts_;
  juce::ComponentDragger dragger_;
  bool dragging_ = false;
  int headerHeight_ = 16;
  int contentHeight_ = 0;
  int scrollExtent_ = 0;
  int totalHeight_ = 0;
};

}  // namespace morvanta
