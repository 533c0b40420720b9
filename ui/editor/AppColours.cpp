/*
 * Supplies the colours of the interface in two layers. The AppLookAndFeel constructor hands the
 * scheme to its JUCE base class, which derives colours for JUCE's ids from it, and then enters the
 * table pair by pair, so a table value replaces what the scheme gave the same id. Components later
 * read the outcome through findColour. Both layers are constant data.
 */
#include "ui/editor/AppColours.h"

namespace morvanta {

// The nine colours are matched by position alone: swapping two still compiles and only shows up on
// screen.
juce::LookAndFeel_V4::ColourScheme appColourScheme() {
  return {juce::Colour(0xFF373737),   // window background
          juce::Colour(0xFF3C3C3C),   // widget background
          juce::Colour(0xFF3C3C3C),   // menu background
          juce::Colour(0xFF2D2D2D),   // outline
          juce::Colour(0xFFB7B8BB),   // default text
          juce::Colour(0xFF464747),   // default fill
          juce::Colour(0xFFE0E0E2),   // highlighted text
          juce::Colour(0xFF868787),   // highlighted fill
          juce::Colour(0xFFD9D9D9)};  // menu text
}

// The reference stays valid after the call, because the table is a function-local static, built on
// the first call and not changed afterwards.
const std::vector<std::pair<int, juce::uint32>>& appColourTable() {
  using namespace juce;
  // Values are ARGB with alpha in the top byte: 0xB33B3B41 has alpha 179 of 255, about 70 percent,
  // so what lies behind shows through. 0x00000000 is fully transparent, which hides an outline
  // without removing its id. A value written without its alpha, such as 0x3B3B41, would be
  // invisible.
  static const std::vector<std::pair<int, uint32>> table{
      {TextEditor::backgroundColourId, 0xB33B3B41},
      {TextEditor::textColourId, 0xFFD8D8D8},
      {TextEditor::highlightColourId, 0xFF515151},
      {TextEditor::highlightedTextColourId, 0xFFD8D8D8},
      {TextEditor::outlineColourId, 0x00000000},
      {TextEditor::focusedOutlineColourId, 0x00000000},
      {TextEditor::shadowColourId, 0x00000000},
      {CaretComponent::caretColourId, 0x80D8D8D8},
      {Label::textWhenEditingColourId, 0xFFE0E0E2},
      {ScrollBar::thumbColourId, 0xFF7C7C7C},
      {PopupMenu::backgroundColourId, 0xF04B4B51},
      {PopupMenu::textColourId, 0xFFB8B8B8},
      {PopupMenu::headerTextColourId, 0xFFD9D9D9},
      {PopupMenu::highlightedTextColourId, 0xFFD9D9D9},
      {PopupMenu::highlightedBackgroundColourId, 0x10FFFFFF},
      {TextButton::buttonColourId, 0xB33B3B41},
      {TextButton::buttonOnColourId, 0xB33B3B41},
      {TextButton::textColourOffId, 0xFFBDBDBD},
      {TextButton::textColourOnId, 0xFFBDBDBD},
      {ComboBox::backgroundColourId, 0xB33B3B41},
      {ComboBox::buttonColourId, 0xB33B3B41},
      {ComboBox::textColourId, 0xFFB7B8BB},
      {ComboBox::outlineColourId, 0x00000000},
      {ComboBox::arrowColourId, 0xFFE0E0E2},
      {ComboBox::focusedOutlineColourId, 0xFF2D2D2D},
      {Slider::thumbColourId, 0xFFB8B8B8},
      {Slider::rotarySliderFillColourId, 0xA01A1A1A},
      {Slider::rotarySliderOutlineColourId, 0xA01A1A1A},
      {TableHeaderComponent::textColourId, 0xFF1D1D1D},
      {TableHeaderComponent::backgroundColourId, 0xFF767777},
      {TableHeaderComponent::outlineColourId, 0xFF2D2D2D},
      {TableHeaderComponent::highlightColourId, 0x00000000},
      {BubbleComponent::backgroundColourId, 0xE04B4B51},
      {BubbleComponent::outlineColourId, 0x00000000},
      {AppColourIds::brightLabelText, 0xFFD9D9D9},
      {AppColourIds::dimLabelText, 0xFFB8B8B8},
      {AppColourIds::overlayTint, 0x33E5E5E5},
      {AppColourIds::overlayShade, 0xFF2E2E2E},
      {AppColourIds::overlayTitleText, 0xFFE0E0E2},
      {AppColourIds::overlayMessageText, 0xFFB9BAC2},
      {AppColourIds::overlayInfoStrip, 0x80314648},
      {AppColourIds::overlayInfoIcon, 0xFF259AA1},
      {AppColourIds::overlayWarningStrip, 0x80724436},
      {AppColourIds::overlayWarningIcon, 0xFFFF6333},
      {AppColourIds::overlaySectionText, 0xFFE0E0E2},
      {AppColourIds::overlayActionStrip, 0x804A6733},
      {AppColourIds::overlayActionIcon, 0xFF79D825},
      {AppColourIds::overlayFieldBackground, 0xB33B3B41},
  };
  return table;
}

}  // namespace morvanta
