#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvanta {

// What the main window shows until the voice processor's editor takes its
// place: the window background with "Loading..." in the middle, 860 by 560.
class LoadingComponent : public juce::Component {
 public:
  static constexpr int defaultWidth = 860;
  static constexpr int defaultHeight = 560;

  LoadingComponent();
  void paint(juce::Graphics& g) override;
};

}  // namespace morvanta
