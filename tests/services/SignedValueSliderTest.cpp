#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "processor/ModelChangeEvents.h"
#include "processor/VoiceDocument.h"
#include "runtime/EventBus.h"
#include "ui/editor/SignedValueSlider.h"
#include "ui/editor/ValueTextFormatter.h"

namespace morvanta {
namespace {

struct Report {
  double value;
  bool final;
  bool operator==(const Report& other) const { return std::abs(value - other.value) < 1e-6 && final == other.final; }
};

// A slider of the given size whose reports are recorded.
struct SliderRig {
  SliderRig(double minimum, double maximum, double interval, double initial, int width = 200) {
    makeSignedValueSlider(slider, true, minimum, maximum, interval, initial);
    slider->setSize(width, 24);
    slider->setChangeCallback([this](double v, bool f) { reports.push_back({v, f}); });
  }
  // The x of a value on the track, for presses.
  float xOf(double value) const { return static_cast<float>(slider->positionOfValue(value)); }

  std::unique_ptr<SignedValueSlider> slider;
  std::vector<Report> reports;
};

constexpr float mid = 12.0f;

// The pixel as the image stores it (premultiplied ARGB), and the stored form
// of a colour: comparing these is exact, where reading a translucent pixel
// back as a colour loses the low bits.
juce::uint32 storedPixel(const juce::Image& image, int x, int y) {
  const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
  return reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y))->getNativeARGB();
}
juce::uint32 premultiplied(juce::uint32 argb) { return juce::Colour(argb).getPixelARGB().getNativeARGB(); }

TEST(SignedValueSliderTest, TextShowsTheWholePartWithASign) {
  const std::pair<double, const char*> cases[] = {{3, "+3"},   {0, " 0"},    {-2, "-2"},
                                                  {24, "+24"}, {-0.5, " 0"}, {2.9, "+2"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(SignedValueSlider::signedText(value), text) << value;
  EXPECT_EQ(ValueTextFormatter({}, "%1.0f")(2.6), "3");
  EXPECT_EQ(ValueTextFormatter("dB", "%.1f")(-3.25), "-3.2 dB");
}

TEST(SignedValueSliderTest, GeometryFollowsTheLabelSide) {
  SliderRig rig(-24, 24, 1, 0);
  EXPECT_EQ(rig.slider->leftInset(), 55);
  EXPECT_EQ(rig.slider->rightInset(), 15);
  EXPECT_EQ(rig.slider->thumbCentre(-24), 55);
  EXPECT_EQ(rig.slider->thumbCentre(0), 120);
  EXPECT_EQ(rig.slider->thumbCentre(24), 185);

  std::unique_ptr<SignedValueSlider> other;
  makeSignedValueSlider(other, false, -24, 24, 1, 0);
  other->setSize(200, 24);
  EXPECT_EQ(other->leftInset(), 15);
  EXPECT_EQ(other->rightInset(), 55);
}

TEST(SignedValueSliderTest, DegenerateRangesAndWidthsStayFinite) {
  SliderRig flat(5, 5, 1, 9);
  EXPECT_EQ(flat.slider->getValue(), 5);
  EXPECT_EQ(flat.slider->thumbCentre(5), 55);
  SliderRig reversed(3, -3, 1, 0);  // the range becomes [3, 3]
  EXPECT_EQ(reversed.slider->getMaximum(), 3);
  SliderRig narrow(-24, 24, 1, 0, 40);  // narrower than both margins
  EXPECT_EQ(narrow.slider->trackLength(), 0);
  EXPECT_EQ(narrow.slider->valueAtPosition(30), -24);
  narrow.slider->pressAt({30, mid}, false);
  narrow.slider->dragTo({10, mid}, false);
  EXPECT_TRUE(std::isfinite(narrow.slider->getValue()));
  juce::Image image(juce::Image::ARGB, 40, 24, true);
  juce::Graphics g(image);
  narrow.slider->paint(g);
}

TEST(ValueKnobTest, PressDragAndReleaseCases) {
  struct Case {
    const char* name;
    double interval;
    double start;
    std::function<void(SliderRig&)> gesture;
    std::vector<Report> expected;
    double finalValue;
  };
  const Case cases[] = {
      {"press and release on the thumb",
       1,
       0,
       [](SliderRig& r) {
         r.slider->pressAt({r.xOf(0) + 3, mid}, false);
         r.slider->release();
       },
       {},
       0},
      {"press beside the thumb reports on release",
       1,
       0,
       [](SliderRig& r) {
         r.slider->pressAt({r.xOf(6), mid}, false);
         EXPECT_EQ(r.slider->getValue(), 6);
         EXPECT_TRUE(r.reports.empty());
         r.slider->release();
       },
       {{6, true}},
       6},
      {"interval 0.5 at 3.74",
       0.5,
       0,
       [](SliderRig& r) {
         r.slider->pressAt({r.xOf(0), mid}, false);
         r.slider->dragTo({r.xOf(3.74), mid}, false);
       },
       {{3.5, false}},
       3.5},
      {"beyond the end",
       0.5,
       0,
       [](SliderRig& r) {
         r.slider->pressAt({r.xOf(0), mid}, false);
         r.slider->dragTo({r.xOf(30), mid}, false);
         r.slider->release();
       },
       {{12, false}, {12, true}},
       12},
      {"control-drag from 0 to 10",
       0,
       0,
       [](SliderRig& r) {
         r.slider->pressAt({r.xOf(0), mid}, true);
         r.slider->dragTo({r.xOf(10), mid}, true);
       },
       {{2, false}},
       2},
      {"a disabled knob ignores presses",
       1,
       0,
       [](SliderRig& r) {
         r.slider->setEnabled(false);
         r.slider->pressAt({r.xOf(6), mid}, false);
         r.slider->dragTo({r.xOf(8), mid}, false);
         r.slider->release();
       },
       {},
       0},
      {"a press outside does nothing",
       1,
       0,
       [](SliderRig& r) {
         r.slider->pressAt({r.xOf(6), 30}, false);
         r.slider->dragTo({r.xOf(8), mid}, false);
       },
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SliderRig rig(-12, 12, c.interval, c.start);
    // With range -12..12 on 200 pixels, 1 unit is 130/24 pixels.
    c.gesture(rig);
    EXPECT_EQ(rig.reports, c.expected);
    EXPECT_NEAR(rig.slider->getValue(), c.finalValue, 1e-6);
  }
}

TEST(ValueKnobTest, ADisabledParentDisablesTheKnob) {
  juce::Component parent;
  SliderRig rig(-12, 12, 1, 0);
  parent.addAndMakeVisible(*rig.slider);
  parent.setEnabled(false);
  rig.slider->pressAt({rig.xOf(6), mid}, false);
  rig.slider->release();
  EXPECT_EQ(rig.slider->getValue(), 0);
  parent.removeChildComponent(rig.slider.get());
}

TEST(ValueKnobTest, SetValueIsSilentAndSnaps) {
  SliderRig rig(-12, 12, 1, 0);
  rig.slider->setValue(3.4);
  EXPECT_EQ(rig.slider->getValue(), 3);
  rig.slider->setPendingText("7");
  rig.slider->setValue(3);
  EXPECT_TRUE(rig.slider->pendingText().isEmpty());
  EXPECT_TRUE(rig.reports.empty());
}

// The pitch-shift wiring: a user change writes the document, whose event
// sets the slider back; the slider must not write it once more.
TEST(SignedValueSliderTest, OneDocumentEventPerUserChange) {
  VoiceDocument document;
  SliderRig rig(-24, 24, 12, 0);
  int userChanges = 0;
  rig.slider->setChangeCallback([&](double value, bool final) {
    ++userChanges;
    if (final) setInputPitchShift(document, value);
  });
  struct Echo final : ModelListener {
    Echo(VoiceDocument& d, SignedValueSlider& s) : document(d), slider(s) {}
    ~Echo() = default;
    void handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) override {
      if (path.rootId() != document.id() || dynamic_cast<const InputAdjustmentChangedEvent*>(&event) == nullptr) return;
      ++events;
      slider.setExternalValue(document.inputPitchShift);
    }
    VoiceDocument& document;
    SignedValueSlider& slider;
    int events = 0;
  } echo(document, *rig.slider);

  rig.slider->pressAt({rig.xOf(12), mid}, false);
  rig.slider->release();
  EXPECT_EQ(document.inputPitchShift, 12);
  EXPECT_EQ(echo.events, 1);
  // A change from elsewhere only moves the slider.
  setInputPitchShift(document, -24);
  EXPECT_EQ(rig.slider->getValue(), -24);
  EXPECT_EQ(echo.events, 2);
  EXPECT_EQ(userChanges, 1);
}

TEST(SignedValueSliderTest, SnapshotShowsTheTrackAndTheThumb) {
  SliderRig rig(-24, 24, 1, 12);
  const juce::Image shot = rig.slider->createComponentSnapshot(rig.slider->getLocalBounds(), true, 1.0f);
  ASSERT_EQ(shot.getWidth(), 200);
  ASSERT_EQ(shot.getHeight(), 24);
  // The track between the margins, left of the bar (which runs from 0 at
  // x 120 to the value at 153).
  for (const int x : {56, 80, 110}) EXPECT_EQ(shot.getPixelAt(x, 12).getARGB(), SignedValueSlider::trackArgb) << x;
  for (const int x : {170, 184}) EXPECT_EQ(shot.getPixelAt(x, 12).getARGB(), SignedValueSlider::trackArgb) << x;
  // Outside the margins nothing but the text.
  EXPECT_EQ(shot.getPixelAt(195, 12).getAlpha(), 0);
  // The thumb at the value, above and below the track line.
  const int thumb = rig.slider->thumbCentre(12);
  EXPECT_EQ(thumb, 153);
  for (const int y : {7, 16}) EXPECT_EQ(storedPixel(shot, thumb, y), premultiplied(SignedValueSlider::thumbArgb)) << y;
  // Disabled: no thumb.
  rig.slider->setEnabled(false);
  const juce::Image disabled = rig.slider->createComponentSnapshot(rig.slider->getLocalBounds(), true, 1.0f);
  EXPECT_EQ(disabled.getPixelAt(thumb, 7).getAlpha(), 0);
}

}  // namespace
}  // namespace morvanta
