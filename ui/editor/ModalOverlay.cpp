/*
 * Lays out, paints and runs a modal panel built from a list of items and a row of buttons.
 * layout() gives the items their heights and positions, resized() fits the content panel and
 * scroll bar into the actual size, and ContentPanel subtracts the scroll position when it places
 * and paints. The overlay itself paints the backdrop, icon strip and title, so these do not
 * scroll. Clicks and shortcuts both end in buttonClicked(), whose value reaches the callback given
 * to show(). Add items and buttons before show(): adding reruns the layout but leaves the panel's
 * size alone.
 */
#include "ui/editor/ModalOverlay.h"

#include <algorithm>
#include <typeinfo>

#include "ui/editor/AppColours.h"
#include "ui/editor/OverlayIcons.h"
#include "ui/editor/StackBlur.h"

namespace morvanta {
namespace {

constexpr int topMargin = 16;
constexpr int titleHeight = 20;
constexpr int titleHeaderRise = 40;
constexpr int messageHeaderRise = 20;
constexpr int sideMargin = 24;
constexpr int buttonGap = 8;
constexpr int defaultButtonWidth = 100;
constexpr int maxBlurRadius = 24;
constexpr float cornerSize = 8.0f;

juce::Font textFont() { return juce::Font(16.0f); }

// The height of `text` laid out in lines of `width`, as the panel draws it.
int textHeight(const juce::String& text, int width) {
  if (text.isEmpty() || width <= 0) return 0;
  juce::GlyphArrangement glyphs;
  const auto font = textFont();
  // With the first baseline at the ascent the text starts at about y 0, so the bottom of the
  // glyphs' bounding box is the height, rounded up to whole pixels.
  glyphs.addJustifiedText(font, text, 0.0f, font.getAscent(), static_cast<float>(width), juce::Justification::left);
  return static_cast<int>(std::ceil(glyphs.getBoundingBox(0, -1, true).getBottom()));
}

bool isTextEditor(const juce::Component* component) {
  return dynamic_cast<const juce::TextEditor*>(component) != nullptr;
}

// Paints `component` and, depth first in z-order, its visible children of
// non-zero size, each translated to its place. At the top level only the
// children below `stopAt` are painted.
void paintTree(juce::Graphics& g, juce::Component& component, const juce::Component* stopAt) {
  component.paint(g);
  for (auto* child : component.getChildren()) {
    // Children are ordered back to front, so everything from `stopAt` on lies at or above the
    // overlay. Painting the overlay here would also re-enter its own paint().
    if (child == stopAt) break;
    if (!child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0) continue;
    const juce::Graphics::ScopedSaveState state(g);
    g.setOrigin(child->getPosition());
    g.reduceClipRegion(child->getLocalBounds());
    paintTree(g, *child, nullptr);
  }
}

}  // namespace

// Paints the items and places the components and buttons, shifted by the
// scroll position.
class ModalOverlay::ContentPanel : public juce::Component {
 public:
  // Presses on bare content fall through to the overlay, while child components still get theirs.
  // Store just the reference here: the owner's scroll bar and button vectors are declared after
  // content_ and do not exist yet.
  explicit ContentPanel(ModalOverlay& owner) : owner_(owner) { setInterceptsMouseClicks(false, true); }

  int scrollPosition() const { return static_cast<int>(owner_.scrollBar_.getCurrentRangeStart()); }

  void resized() override {
    const int scroll = scrollPosition();
    for (const auto& item : owner_.items_)
      if (item.kind == ItemKind::component && item.component != nullptr)
        item.component->setBounds(0, item.y - scroll, getWidth(), item.height);

    const auto& buttons = owner_.buttons_;
    if (buttons.empty()) return;
    const int y = owner_.contentHeight_ - scroll;
    const int count = static_cast<int>(buttons.size());
    if (owner_.hasFormItems()) {
      // A form ignores the preferred widths. With 272 of content width and two buttons, each gets
      // (272 - 16 + 8) / 2 = 132, at x 0 and 140.
      const int width = std::max(0, (getWidth() - buttonGap * count + buttonGap) / count);
      for (int i = 0; i < count; ++i)
        buttons[static_cast<std::size_t>(i)]->setBounds(i * (width + buttonGap), y, width, buttonHeight);
      return;
    }
    int right = getWidth();
    // Placed from the last button leftwards, so they read in the order they were added. In a width
    // of 372, two default buttons land at 272 and 164.
    for (int i = count; --i >= 0;) {
      const int preferred = owner_.preferredWidths_[static_cast<std::size_t>(i)];
      const int width = preferred > 0 ? preferred : defaultButtonWidth;
      buttons[static_cast<std::size_t>(i)]->setBounds(right - width, y, width, buttonHeight);
      right -= width + buttonGap;
    }
  }

  void paint(juce::Graphics& g) override {
    // Shifts the origin once, so the items below can be drawn at their unscrolled y.
    g.setOrigin(0, -scrollPosition());
    const auto font = textFont();
    const int width = getWidth();
    for (const auto& item : owner_.items_) {
      switch (item.kind) {
        case ItemKind::message:
          g.setColour(findColour(AppColourIds::overlayMessageText));
          g.setFont(font);
          // The y passed here is the baseline of the first line, not its top. The wrap width is
          // the one layout() measured the height with.
          g.drawMultiLineText(item.text, 0, item.y + 16, owner_.messageWidth());
          break;
        case ItemKind::fieldLabel:
          g.setColour(findColour(AppColourIds::overlayMessageText));
          g.setFont(font);
          g.drawText(item.text, 0, item.y, width, item.height, juce::Justification::centredLeft, true);
          break;
        case ItemKind::sectionHeader: {
          const juce::Font headerFont(18.0f);
          g.setColour(findColour(AppColourIds::overlaySectionText));
          g.setFont(headerFont);
          g.drawText(item.text, 0, item.y, width, item.height, juce::Justification::centredLeft, true);
          // The rule starts 8 past the text. The clamp leaves a rule of no length when the header
          // fills the row.
          const int ruleStart =
              std::min(width, static_cast<int>(std::ceil(headerFont.getStringWidthFloat(item.text))) + 8);
          g.setColour(juce::Colour(overlaySectionRuleArgb));
          g.drawHorizontalLine(item.y + 11, static_cast<float>(ruleStart), static_cast<float>(width));
          break;
        }
        case ItemKind::title:
        case ItemKind::component:
          break;
      }
    }
  }

 private:
  ModalOverlay& owner_;
};

// Hands mouse presses and drags anywhere inside the content to the overlay,
// so the panel can be dragged by its content too.
class ModalOverlay::DragRelay : public juce::MouseListener {
 public:
  explicit DragRelay(ModalOverlay& owner) : owner_(owner) {}
  void mouseDown(const juce::MouseEvent& event) override { owner_.startDrag(event); }
  void mouseDrag(const juce::MouseEvent& event) override { owner_.continueDrag(event); }

 private:
  ModalOverlay& owner_;
};

ModalOverlay::ModalOverlay(const juce::String& title, const juce::String& message, int iconKind)
    : iconKind_(iconKind),
      content_(std::make_unique<ContentPanel>(*this)),
      dragRelay_(std::make_unique<DragRelay>(*this)) {
  if (title.isNotEmpty()) items_.push_back({ItemKind::title, title, nullptr});
  if (message.isNotEmpty()) items_.push_back({ItemKind::message, message, nullptr});
  // Needs content_, which resized() places. During construction the virtual getPanelWidth() and
  // resized() resolve to this class's versions; a subclass's overrides take effect from the next
  // layout on.
  layout();
  scrollBar_.setSingleStepSize(5.0);
  scrollBar_.addListener(this);
  addAndMakeVisible(scrollBar_);
  addAndMakeVisible(*content_);
  // `true` includes nested children, so presses on labels and buttons reach the relay as well;
  // bare areas go straight to the overlay.
  content_->addMouseListener(dragRelay_.get(), true);
  addKeyListener(this);
  setWantsKeyboardFocus(true);
}

ModalOverlay::~ModalOverlay() {
  removeKeyListener(this);
  content_->removeMouseListener(dragRelay_.get());
  scrollBar_.removeListener(this);
  // Item components are shared and may outlive the overlay, so they are detached while the content
  // panel still exists.
  for (auto& item : items_)
    if (item.component != nullptr) content_->removeChildComponent(item.component.get());
}

juce::Component& ModalOverlay::getContentPanel() { return *content_; }

// Field labels need no test, because addComponent() adds each one together with its component.
bool ModalOverlay::hasFormItems() const {
  return std::any_of(items_.begin(), items_.end(), [](const Item& item) {
    return item.kind == ItemKind::sectionHeader || item.kind == ItemKind::component;
  });
}

int ModalOverlay::getPanelWidth() const {
  if (!hasFormItems()) return 420;
  return iconKind_ != 0 ? 360 : 320;
}

// A form with an icon keeps 360 - 40 = 320, the same inner width as a form without one.
int ModalOverlay::innerPanelWidth() const { return getPanelWidth() - (iconKind_ != 0 ? iconStripWidth : 0); }

int ModalOverlay::messageWidth() const { return innerPanelWidth() - 40; }

// Works in two passes: the header height first, then a cursor that runs down the content. The
// title's y is relative to the overlay, that of the other items to the content panel. For a titled
// message 19 high with buttons, the content is 19 + 16 + 8 = 43, the scroll extent 43 + 32 = 75
// and the total 56 + 75 + 16 = 147.
void ModalOverlay::layout() {
  const bool form = hasFormItems();
  headerHeight_ = topMargin;
  for (auto& item : items_)
    if (item.kind == ItemKind::title) {
      item.y = topMargin;
      item.height = titleHeight;
      headerHeight_ += titleHeaderRise;
    }
  const bool beginsWithTitle = !items_.empty() && items_.front().kind == ItemKind::title;
  const bool hasMessage =
      std::any_of(items_.begin(), items_.end(), [](const Item& item) { return item.kind == ItemKind::message; });
  if (hasMessage && !beginsWithTitle) headerHeight_ += messageHeaderRise;

  int cursor = items_.empty() ? 8 : 0;
  const Item* previous = nullptr;
  for (auto& item : items_) {
    switch (item.kind) {
      case ItemKind::title:
        // Goes to the next item without setting `previous`, as the title takes no room in the
        // content.
        continue;
      case ItemKind::message:
        item.height = textHeight(item.text, messageWidth());
        item.y = cursor;
        cursor += item.height + (form ? 8 : 16);
        break;
      case ItemKind::sectionHeader:
        item.height = 20;
        item.y = cursor;
        cursor += 28;
        break;
      case ItemKind::fieldLabel:
        item.height = 16;
        item.y = cursor;
        cursor += 20;
        break;
      case ItemKind::component: {
        // The height comes from the component itself, so size it before adding it; a later change
        // is noticed at the next layout.
        item.height = item.component != nullptr ? item.component->getHeight() : 0;
        item.y = cursor;
        // The types must match exactly. A named editor has its own field label as `previous`, so
        // this applies to unnamed ones.
        const bool stacked = previous != nullptr && previous->kind == ItemKind::component &&
                             previous->component != nullptr && item.component != nullptr &&
                             isTextEditor(item.component.get()) &&
                             typeid(*previous->component) == typeid(*item.component);
        // Two editors 24 high: the first at 0 moves the cursor to 36, the second sits at 30 and
        // moves it to 66.
        if (stacked) item.y -= 6;
        cursor = item.y + item.height + 12;
        break;
      }
    }
    previous = &item;
  }
  if (!items_.empty()) cursor += 8;

  contentHeight_ = cursor;
  scrollExtent_ = contentHeight_ + (buttons_.empty() ? 0 : buttonHeight + 8);
  totalHeight_ = headerHeight_ + scrollExtent_ + bottomMargin;
  scrollBar_.setRangeLimits(0.0, static_cast<double>(scrollExtent_));
  // Called directly because positions can change while the overlay's own size stays the same.
  resized();
}

// Also sets the component's size, which layout() alone does not, so the panel follows the height
// of its new message.
void ModalOverlay::relayoutAndResize() {
  layout();
  setSize(getPanelWidth(), totalHeight_);
  resized();
  repaint();
}

void ModalOverlay::setMessage(const juce::String& message) {
  auto found =
      std::find_if(items_.begin(), items_.end(), [](const Item& item) { return item.kind == ItemKind::message; });
  if (found != items_.end()) {
    found->text = message;
  } else {
    // Goes right after the title, or first without one, because layout() and this method look for
    // the title at the front.
    const bool titled = !items_.empty() && items_.front().kind == ItemKind::title;
    items_.insert(items_.begin() + (titled ? 1 : 0), Item{ItemKind::message, message, nullptr});
  }
  relayoutAndResize();
}

void ModalOverlay::setItemText(std::size_t index, const juce::String& text) {
  // An index past the end or one of a component item is ignored. Indices count field labels too,
  // so a named component takes up two. The panel keeps its size; a longer message extends the
  // scroll range instead.
  if (index >= items_.size() || items_[index].kind == ItemKind::component) return;
  items_[index].text = text;
  layout();
  content_->repaint();
  repaint();
}

void ModalOverlay::addSectionHeader(const juce::String& text) {
  items_.push_back({ItemKind::sectionHeader, text, nullptr});
  layout();
}

void ModalOverlay::addComponent(std::shared_ptr<juce::Component> component) {
  if (component == nullptr) return;
  // The name is copied now. Renaming the component later leaves the label as it is; setItemText()
  // changes it.
  if (component->getName().isNotEmpty()) items_.push_back({ItemKind::fieldLabel, component->getName(), nullptr});
  content_->addAndMakeVisible(*component);
  items_.push_back({ItemKind::component, {}, std::move(component)});
  layout();
}

void ModalOverlay::addButton(const juce::String& text, int returnValue, const juce::KeyPress& shortcut, int width) {
  auto button = std::make_unique<juce::TextButton>(text);
  content_->addAndMakeVisible(*button);
  button->addListener(this);
  button->setColour(juce::TextButton::textColourOffId, findColour(AppColourIds::overlayTitleText));
  button->setColour(juce::TextButton::textColourOnId, findColour(AppColourIds::overlayTitleText));
  // The overlay keeps the keyboard focus, so Return and Escape reach it
  // rather than a focused button.
  button->setWantsKeyboardFocus(false);
  // The four vectors are parallel, and index i means the same button in each. Fill all of them
  // before layout(), which reads the widths by button index.
  buttons_.push_back(std::move(button));
  returnValues_.push_back(returnValue);
  preferredWidths_.push_back(width);
  shortcuts_.push_back(shortcut);
  layout();
}

bool ModalOverlay::keyPressed(const juce::KeyPress& key, juce::Component*) {
  // The first enabled button with a matching shortcut wins. A button added without a shortcut
  // holds an invalid key press and is skipped.
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (shortcuts_[i].isValid() && shortcuts_[i] == key && buttons_[i]->isEnabled()) {
      // The click is delivered later through buttonClicked(), so keys and mouse share one way of
      // closing.
      buttons_[i]->triggerClick();
      return true;
    }
  return false;
}

void ModalOverlay::buttonClicked(juce::Button* button) {
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].get() == button) {
      exitModalState(returnValues_[i]);
      return;
    }
}

void ModalOverlay::scrollBarMoved(juce::ScrollBar*, double) {
  // Scrolling changes no bounds of the panel, so its children are moved by calling resized()
  // directly.
  content_->resized();
  content_->repaint();
  repaint();
}

void ModalOverlay::startDrag(const juce::MouseEvent& event) {
  // A press inside a text field selects text instead.
  for (auto* c = event.originalComponent; c != nullptr && c != this; c = c->getParentComponent())
    if (isTextEditor(c)) {
      // Stays off for the rest of this gesture, so the drags that follow a press in a text field
      // do not move the panel.
      dragging_ = false;
      return;
    }
  dragging_ = true;
  dragger_.startDraggingComponent(this, event);
}

void ModalOverlay::continueDrag(const juce::MouseEvent& event) {
  // No constrainer is passed, so the panel may be dragged partly out of the host.
  if (dragging_) dragger_.dragComponent(this, event, nullptr);
}

bool ModalOverlay::canModalEventBeSentToComponent(const juce::Component* target) {
  auto* window = findParentComponentOfClass<juce::DocumentWindow>();
  auto* close = window != nullptr ? window->getCloseButton() : nullptr;
  return close != nullptr && (target == close || close->isParentOf(target));
}

void ModalOverlay::mouseDown(const juce::MouseEvent& event) { startDrag(event); }
void ModalOverlay::mouseDrag(const juce::MouseEvent& event) { continueDrag(event); }

void ModalOverlay::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) {
  scrollBar_.mouseWheelMove(event, wheel);
}

void ModalOverlay::resized() {
  const int w = std::max(0, std::min(getWidth(), innerPanelWidth()));
  // getWidth() - w is the room left for the icon strip. At 420 with an icon, w is 380 and the
  // content starts at 64, 332 wide; without one it starts at 24, 372 wide. Both end at 396.
  const int x = getWidth() - w + sideMargin;
  const int height = std::max(0, getHeight() - headerHeight_ - bottomMargin);
  const int width = std::max(0, w - 2 * sideMargin);
  content_->setBounds(x, headerHeight_, width, height);
  scrollBar_.setBounds(content_->getRight() + 6, headerHeight_, 10, height);
  // Keeps the scroll start, which the bar limits to its range. When the visible height equals the
  // scroll extent there is nothing to scroll.
  scrollBar_.setCurrentRange(scrollBar_.getCurrentRangeStart(), static_cast<double>(height));
  content_->resized();
}

void ModalOverlay::paint(juce::Graphics& g) {
  if (getWidth() <= 0 || getHeight() <= 0) return;
  const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
  // Rounds to whole physical pixels to keep the edges sharp: at scale 1.5, a height of 147 is
  // 220.5 pixels, becomes 221 and is returned as about 147.33.
  auto snap = [scale](float v) { return std::round(v * scale) / scale; };
  const auto area = getLocalBounds().toFloat();
  const juce::Rectangle<float> bounds{snap(area.getX()), snap(area.getY()), snap(area.getWidth()),
                                      snap(area.getHeight())};
  paintBackdrop(g, bounds);
  g.setColour(findColour(AppColourIds::overlayTint));
  g.fillRoundedRectangle(bounds, cornerSize);
  paintIconStrip(g);
  paintTitle(g);
}

// Runs on every paint, so the blurred picture matches the panel's current position while it is
// dragged. Without a parent just the tint is painted.
void ModalOverlay::paintBackdrop(juce::Graphics& g, juce::Rectangle<float> bounds) {
  auto* host = getParentComponent();
  if (host == nullptr) return;
  juce::Image behind(juce::Image::ARGB, getWidth(), getHeight(), true);
  {
    juce::Graphics snapshot(behind);
    // Moves the host's origin so that the point under the panel's top left corner lands at 0, 0 of
    // the image. The enclosing block ends the drawing before the blur reads the pixels.
    snapshot.setOrigin(-getPosition());
    paintTree(snapshot, *host, this);
  }
  // Keeps the radius below each image dimension: a panel 10 wide is blurred with 9 across instead
  // of 24.
  stackBlur(behind, std::min(maxBlurRadius, getWidth() - 1), std::min(maxBlurRadius, getHeight() - 1));
  const juce::Graphics::ScopedSaveState state(g);
  g.setTiledImageFill(behind, 0, 0, 1.0f);
  g.fillRoundedRectangle(bounds, cornerSize);
}

void ModalOverlay::paintIconStrip(juce::Graphics& g) {
  if (iconKind_ == 0) return;
  const auto& icon = overlayIcon(iconKind_);
  const auto strip = getLocalBounds().toFloat().withWidth(static_cast<float>(std::min(getWidth(), iconStripWidth)));
  if (icon.stripColourId != 0) {
    juce::Path shape;
    // The flags round just the two left corners, to match the panel's outline; the right edge of
    // the strip stays straight.
    shape.addRoundedRectangle(strip.getX(), strip.getY(), strip.getWidth(), strip.getHeight(), cornerSize, cornerSize,
                              true, false, true, false);
    g.setColour(findColour(icon.stripColourId));
    g.fillPath(shape);
  }
  if (icon.outline.isEmpty()) return;
  const auto box = icon.box.withCentre(strip.getCentre());
  g.setColour(findColour(icon.iconColourId));
  g.fillPath(icon.outline, icon.outline.getTransformToScaleToFit(box, true));
}

void ModalOverlay::paintTitle(juce::Graphics& g) {
  auto title =
      std::find_if(items_.begin(), items_.end(), [](const Item& item) { return item.kind == ItemKind::title; });
  if (title == items_.end()) return;
  const int w = std::min(getWidth(), innerPanelWidth());
  juce::GlyphArrangement glyphs;
  // Starts at the same x as the content below. The text is limited to one line and fitted into the
  // width.
  glyphs.addFittedText(juce::Font(18.0f), title->text, static_cast<float>(getWidth() - w + sideMargin),
                       static_cast<float>(title->y), static_cast<float>(std::max(0, w - 2 * sideMargin)),
                       static_cast<float>(title->height), juce::Justification::bottomLeft, 1);
  juce::Path outline;
  glyphs.createPath(outline);
  g.setColour(findColour(AppColourIds::overlayTitleText));
  g.fillPath(outline);
  // The thin stroke on top of the fill makes the title slightly bolder.
  g.strokePath(outline, juce::PathStrokeType(0.4f));
}

void ModalOverlay::show(std::unique_ptr<ModalOverlay> overlay, juce::Component& host,
                        std::function<void(int)> onResult) {
  // Ownership passes from the pointer to the modal state: the last argument of enterModalState()
  // has the overlay deleted after the callback. The host does not own its child.
  auto* shown = overlay.release();
  shown->setVisible(true);
  host.addChildComponent(shown);
  const int total = shown->getTotalHeight();
  // A total of 700 in a host 500 high gives a panel of 500, and the rest scrolls. A host without a
  // height yet does not limit it.
  shown->setSize(shown->getPanelWidth(), host.getHeight() > 0 ? std::min(total, host.getHeight()) : total);
  shown->setCentrePosition(host.getLocalBounds().getCentre());
  shown->enterModalState(true, juce::ModalCallbackFunction::create([callback = std::move(onResult)](int result) {
                           if (callback) callback(result);
                         }),
                         true);
}

void ModalOverlay::showAsync(std::unique_ptr<ModalOverlay> overlay, juce::Component& host,
                             std::function<void(int)> onResult) {
  // The posted function must be copyable and a unique_ptr is not, so a shared holder carries it.
  // If the host is gone, the overlay is deleted along with the holder.
  auto pending = std::make_shared<std::unique_ptr<ModalOverlay>>(std::move(overlay));
  juce::MessageManager::callAsync(
      [pending, target = juce::Component::SafePointer<juce::Component>(&host), callback = std::move(onResult)] {
        if (target != nullptr && *pending != nullptr) show(std::move(*pending), *target, callback);
      });
}

}  // namespace morvanta
