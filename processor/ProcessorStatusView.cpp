/*
 * Shows the processor's state as lines of text with a level bar below them. The constructor stores
 * a first set of lines and starts the timer; each tick compares fresh lines with the stored ones
 * and asks for a repaint. JUCE runs both the timer callback and paint on the message thread, so
 * shown_ needs no lock.
 */
#include "processor/ProcessorStatusView.h"

#include "processor/VoiceProcessor.h"

namespace morvanta {

ProcessorStatusView::ProcessorStatusView(VoiceProcessor& processor)
    : juce::AudioProcessorEditor(processor), processor_(processor) {
  setSize(defaultWidth, defaultHeight);
  // Filled before the timer starts, so the first paint already has text.
  shown_ = statusLines();
  startTimerHz(10);
}

// The ticks must end before shown_ is destroyed, because timerCallback uses it.
ProcessorStatusView::~ProcessorStatusView() { stopTimer(); }

juce::StringArray ProcessorStatusView::statusLines() const {
  juce::StringArray lines;
  // An empty status means the model is loaded; any other text is the reason it is not.
  const juce::String model = processor_.modelStatus();
  lines.add(model.isEmpty() ? TRANS("The voice model is loaded.")
                            : TRANS("The voice model could not be loaded:") + " " + model);
  const juce::String device = processor_.deviceDescription();
  lines.add(device.isEmpty() ? TRANS("No audio device") : device);
  if (processor_.chainRunning()) {
    const int latency = processor_.getLatencySamples();
    const double rate = processor_.hostSampleRate();
    // 480 samples at 48000 Hz give 10.0 ms. A rate of 0 shows 0.0 instead of dividing by zero.
    const double ms = rate > 0.0 ? 1000.0 * latency / rate : 0.0;
    lines.add(TRANS("Latency option:") + " " + processor_.chainOption() + ", " + juce::String(latency) + " " +
              TRANS("samples") + " (" + juce::String(ms, 1) + " ms)");
  } else {
    const juce::String chain = processor_.chainStatus();
    lines.add(chain.isEmpty() ? TRANS("Silent: no processing chain is running.")
                              : TRANS("Silent: no processing chain is running.") + " " + chain);
  }
  lines.add(TRANS("Processing load:") + " " + juce::String(processor_.processingLoad() * 100.0, 1) + " %");
  lines.add(TRANS("Input level:") + " " + juce::String(processor_.inputMeter(), 3));
  return lines;
}

void ProcessorStatusView::paint(juce::Graphics& g) {
  g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
  g.setColour(getLookAndFeel().findColour(juce::Label::textColourId));
  g.setFont(16.0f);
  auto area = getLocalBounds().reduced(32);
  // Each line cuts 28 pixels off the top of the area, so the bar lands right below the last line.
  for (const auto& line : shown_) g.drawFittedText(line, area.removeFromTop(28), juce::Justification::centredLeft, 2);
  // The bar stays within its frame for levels above 1, while the text line shows the unclamped
  // value.
  const float meter = juce::jlimit(0.0f, 1.0f, processor_.inputMeter());
  auto bar = area.removeFromTop(12).withWidth(300).toFloat();
  g.drawRect(bar);
  g.fillRect(bar.withWidth(bar.getWidth() * meter));
}

void ProcessorStatusView::timerCallback() {
  const juce::StringArray lines = statusLines();
  if (lines != shown_) shown_ = lines;
  // Needed even when the lines are unchanged, because paint reads the level for the bar directly
  // from the processor.
  repaint();
}

}  // namespace morvanta
