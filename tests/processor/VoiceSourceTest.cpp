/*
 * Checks how a palette colour and a waypoint key are chosen, and how voice sources behave when
 * set, copied and asked for their children. The colour and key tests are tables whose cases hold
 * the input and the expected answer. The setter tests read posted events back as one string from a
 * DocumentRecorder, which is cleared after the set-up so that only the setters show. The copy and
 * child tests need no document; they compare pointers to tell a node from its copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processor/DocumentFixture.h"
#include "processor/MapSelection.h"
#include "processor/VoiceSourceNode.h"
#include "processor/WaypointNode.h"

namespace morvanta {
namespace {

using test::DocumentRecorder;
using test::makePoint;
using test::makeSet;
using test::makeWaypoint;

// --- pickLeastUsedColour ----------------------------------------------------

struct ColourCase {
  const char* name;
  std::vector<juce::uint32> colours;  // of the existing sources
  juce::uint32 expected;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class PickLeastUsedColour : public testing::TestWithParam<ColourCase> {};

TEST_P(PickLeastUsedColour, AnswersTheLeastUsedPaletteColourEarliestFirst) {
  std::vector<std::unique_ptr<VoiceSourceNode>> sources;
  for (const auto colour : GetParam().colours) {
    sources.push_back(makePoint("s"));
    sources.back()->colour = colour;
  }
  EXPECT_EQ(pickLeastUsedColour(sources), GetParam().expected);
}

// Gives a palette colour one use plus one for each time it stands in `extra`, so a case needs to
// name only the colours used more than once.
std::vector<juce::uint32> wholePaletteAnd(std::vector<juce::uint32> extra) {
  std::vector<juce::uint32> colours(sourcePalette().begin(), sourcePalette().end());
  colours.insert(colours.end(), extra.begin(), extra.end());
  return colours;
}

// Uses are counted per whole 32-bit value: 0x007db235 differs from the first palette colour in its
// alpha alone and 0xff7db236 in its last digit, so neither counts. In the last case the eleven
// extras bring their colours to two uses and leave the twelfth, 0xff3eb2a8, at one, so it wins
// although it stands last.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickLeastUsedColour,
    testing::Values(ColourCase{"NoSources", {}, 0xff7db235},
                    ColourCase{"FirstTwoUsed", {0xff7db235, 0xff4794cb}, 0xffd14f5b},
                    ColourCase{"OnlySecondUsed", {0xff4794cb}, 0xff7db235},
                    ColourCase{"ForeignColoursCountForNothing", {0xff000000, 0x007db235, 0xff7db236}, 0xff7db235},
                    ColourCase{"AllUsedOnceTieGoesToTheFirst", wholePaletteAnd({}), 0xff7db235},
                    ColourCase{"AllUsedFirstTwiceGivesTheSecond", wholePaletteAnd({0xff7db235}), 0xff4794cb},
                    ColourCase{"AllButTheLastUsedTwice",
                               wholePaletteAnd({0xff7db235, 0xff4794cb, 0xffd14f5b, 0xffd6bc43, 0xff3bb26c, 0xff9153d4,
                                                0xffb853b3, 0xffc2a153, 0xff6959d4, 0xffc27455, 0xff5478c7}),
                               0xff3eb2a8}),
    [](const testing::TestParamInfo<ColourCase>& p) { return std::string(p.param.name); });

TEST(PickLeastUsedColour, PaletteHasTwelveOpaqueColoursInOrder) {
  const auto palette = sourcePalette();
  ASSERT_EQ(palette.size(), 12u);
  EXPECT_EQ(palette.front(), 0xff7db235u);
  EXPECT_EQ(palette.back(), 0xff3eb2a8u);
  for (const auto colour : palette) EXPECT_EQ(colour >> 24, 0xffu);
}

// --- getWaypointKey ---------------------------------------------------------

struct KeyCase {
  int number;
  int keyCode;  // 0: no key
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << "number " << c.number; }

class GetWaypointKey : public testing::TestWithParam<KeyCase> {};

TEST_P(GetWaypointKey, GivesTheDigitKeysForOneToTen) {
  WaypointNode waypoint;
  waypoint.number = GetParam().number;
  const juce::KeyPress key = getWaypointKey(waypoint);
  EXPECT_EQ(key.getKeyCode(), GetParam().keyCode);
  EXPECT_EQ(static_cast<int>(key.getTextCharacter()), GetParam().keyCode);
  EXPECT_EQ(key.getModifiers(), juce::ModifierKeys());
}

// Ten is the one number whose key is not its own digit: it takes '0', while number 0 has no key.
// The neighbours 0 and 11 pin both ends of the range.
INSTANTIATE_TEST_SUITE_P(Numbers, GetWaypointKey,
                         testing::Values(KeyCase{-1, 0}, KeyCase{0, 0}, KeyCase{1, '1'}, KeyCase{9, '9'},
                                         KeyCase{10, '0'}, KeyCase{11, 0}, KeyCase{256, 0}),
                         [](const testing::TestParamInfo<KeyCase>& p) {
                           // Test names may hold only letters, digits and underscores, so the
                           // minus sign of -1 has to be spelt out.
                           return p.param.number < 0 ? std::string("Minus1") : std::to_string(p.param.number);
                         });

TEST(GetWaypointKey, ABoundKeyWinsWhateverTheNumber) {
  WaypointNode waypoint;
  waypoint.keyBinding = juce::KeyPress('x', juce::ModifierKeys::commandModifier, 'x');
  for (const int number : {1, 10, 11, 512}) {
    waypoint.number = number;
    EXPECT_EQ(getWaypointKey(waypoint), waypoint.keyBinding);
  }
}

// --- setters and copies -----------------------------------------------------

TEST(VoiceSourceSetters, PostOnlyWhenTheValueChanges) {
  VoiceDocument document;
  DocumentRecorder recorder(document);
  document.mapState.addSource(makePoint("a"));
  document.mapState.addSource(makeSet("b", 3));
  // The cast relies on the order of the two calls above: the set was added second, so it is at
  // index 1.
  auto& set = static_cast<SampleSetNode&>(*document.mapState.sources()[1]);
  recorder.clear();

  VoiceSourceNode& a = *document.mapState.sources()[0];
  setSourceName(a, "a");
  setSourceEnabled(a, true);
  setSourceSelected(a, false);
  EXPECT_EQ(recorder.trace(), "");

  setSourceName(a, "renamed");
  setSourceEnabled(a, false);
  setSourceSelected(a, true);
  setSourceName(*set.points()[2], "point");  // a point inside the set at index 1
  // A step reads list:index, from the root down. For the last event 0:0 is the map state, 0:1 the
  // set and 0:2 its third point, so a point in a set has one more step than a source directly in
  // the map state.
  EXPECT_EQ(recorder.trace(),
            "SourceRenamed@0:0/0:0 SourceEnabledChanged@0:0/0:0 SourceSelectionChanged@0:0/0:0 "
            "SourceRenamed@0:0/0:1/0:2");
  EXPECT_EQ(a.name, "renamed");
  EXPECT_FALSE(a.enabled);
  EXPECT_TRUE(a.selected);
}

TEST(VoiceSourceSetters, ASourceOutsideADocumentChangesSilently) {
  VoiceDocument document;
  DocumentRecorder recorder(document);
  auto loose = makePoint("loose");
  // With no parent there is no way up to a document, so the new value is stored and the event
  // reaches no recorder.
  setSourceName(*loose, "still loose");
  setSourceSelected(*loose, true);
  EXPECT_EQ(loose->name, "still loose");
  EXPECT_TRUE(loose->selected);
  EXPECT_EQ(recorder.trace(), "");
}

TEST(VoiceSourceCopies, CarryEverythingButSelectionMarksAndParent) {
  auto set = makeSet("set", 3);
  set->tag = 7;
  set->colour = 0xff123456;
  set->enabled = false;
  set->selected = set->marked = set->bubble = true;
  // A mark and a tag on the same inner point show that the rule holds one level down: the copied
  // point keeps tag 3 and loses its selection.
  set->points()[1]->selected = true;
  set->points()[1]->tag = 3;
  WaypointNode someParent;
  set->setParent(&someParent);  // the copy has no parent

  const SampleSetNode copy(*set);
  EXPECT_EQ(copy.name, "set");
  EXPECT_EQ(copy.tag, 7);
  EXPECT_EQ(copy.colour, 0xff123456u);
  EXPECT_FALSE(copy.enabled);
  EXPECT_FALSE(copy.selected);
  EXPECT_FALSE(copy.marked);
  EXPECT_FALSE(copy.bubble);
  EXPECT_EQ(copy.getParent(), nullptr);
  EXPECT_EQ(copy.pitchStats, set->pitchStats);
  EXPECT_EQ(copy.data, set->data);
  ASSERT_EQ(copy.points().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const PointSourceNode& p = *copy.points()[i];
    // The copy owns points of its own, and their parent is the copy. If they still named the
    // original, a walk up from a copied point would end in the wrong set.
    EXPECT_NE(&p, set->points()[i].get());
    EXPECT_EQ(p.getParent(), &copy);
    EXPECT_EQ(p.name, set->points()[i]->name);
    EXPECT_EQ(p.data, set->points()[i]->data);
    EXPECT_EQ(p.reducedData, set->points()[i]->reducedData);
    EXPECT_FALSE(p.selected);
  }
  EXPECT_EQ(copy.points()[1]->tag, 3);
  EXPECT_FLOAT_EQ(copy.lowestPitch(), 50.0f);
  EXPECT_FLOAT_EQ(copy.highestPitch(), 70.0f);
}

TEST(SampleSetNode, AnswersOnlyForItsOwnPoints) {
  auto set = makeSet("set", 2);
  auto foreignPoint = makePoint("foreign");
  WaypointNode waypoint;
  EXPECT_EQ(set->indexOfChild(set->points()[1].get()), 1);
  EXPECT_EQ(set->listOfChild(set->points()[1].get()), 0);
  // getChild takes the index first and the list second, and undoes the two lookups above.
  EXPECT_EQ(set->getChild(1, 0), set->points()[1].get());
  EXPECT_EQ(set->indexOfChild(foreignPoint.get()), -1);
  EXPECT_EQ(set->listOfChild(foreignPoint.get()), -1);
  EXPECT_EQ(set->indexOfChild(&waypoint), -1);
  EXPECT_EQ(set->listOfChild(&waypoint), -1);
  // A set has the one list 0; with two points, index 2 is the first one past the end.
  for (const auto& [index, list] : std::vector<std::pair<int, int>>{{-1, 0}, {2, 0}, {0, 1}, {0, -1}})
    EXPECT_EQ(set->getChild(index, list), nullptr) << index << ", " << list;
  // A point is a leaf.
  EXPECT_EQ(set->points()[0]->indexOfChild(set->points()[1].get()), -1);
  EXPECT_EQ(set->points()[0]->listOfChild(set->points()[1].get()), -1);
  EXPECT_EQ(set->points()[0]->getChild(0, 0), nullptr);
}

}  // namespace
}  // namespace morvanta
