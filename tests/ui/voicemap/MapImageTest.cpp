// The map image renderer, checked against its formulas: mask factor, alpha
// pass, glow gradient, StackBlur, the reach builder and the requested sizes.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>

#include "support/VoiceMapScenes.h"
#include "ui/voicemap/MapImageRenderer.h"
#include "ui/voicemap/MapView.h"
#include "ui/voicemap/ReachBuilder.h"
#include "ui/voicemap/ReachMask.h"
#include "ui/voicemap/StackBlur.h"

namespace morvanta {
namespace {

// Checks the stages of the map image separately and then the finished picture. The mask
// arithmetic, glow gradient and StackBlur are compared with formulas or with each other, the reach
// builder's sectors are measured by casting rays from Q, and the reach mask is drawn in two ways
// that must agree byte for byte. The last tests render whole scenes through renderMapImage to
// cover size limits, colours, the probe disc and stopping early. Random pictures and scenes use
// fixed seeds, so a failure can be repeated.
constexpr float pi = juce::MathConstants<float>::pi;

TEST(MapImage, MaskFactor) {
  // The factor is the mask value plus 127, held at 255. An unreached pixel thus keeps about half
  // its strength, and everything from 128 up keeps full strength.
  const std::pair<int, int> cases[] = {{0, 127}, {1, 128}, {127, 254}, {128, 255}, {129, 255}, {200, 255}, {255, 255}};
  for (const auto& [m, factor] : cases) EXPECT_EQ(mapimage::maskFactor(m), factor) << m;
}

TEST(MapImage, AlphaPassOnPremultipliedPixels) {
  struct Case {
    juce::uint8 alpha, colour;
    int mask;
    juce::uint8 wantColour, wantAlpha;
  };
  // Mask 0 gives factor 127, and 152 * 127 / 256 is 75.4, so alpha becomes 75. Colour falls
  // further than alpha, from 128 to 38. Even an opaque pixel under a full mask drops to 254,
  // because the division is by 256 and not 255.
  const Case cases[] = {
      {0x98, 0x80, 0, 38, 75}, {0x98, 0x80, 200, 76, 151}, {0xFF, 0xFF, 255, 253, 254}, {0x00, 0x00, 255, 0, 0}};
  for (const Case& c : cases) {
    const juce::PixelARGB out = mapimage::maskPixel(juce::PixelARGB(c.alpha, c.colour, c.colour, c.colour), c.mask);
    EXPECT_EQ(out.getRed(), c.wantColour);
    EXPECT_EQ(out.getGreen(), c.wantColour);
    EXPECT_EQ(out.getBlue(), c.wantColour);
    EXPECT_EQ(out.getAlpha(), c.wantAlpha);
  }
}

TEST(MapImage, GlowGradientStops) {
  const juce::Point<float> centre(50, 40);
  const auto alphaAt = [](const juce::ColourGradient& g, int i) { return g.getColour(i).getAlpha(); };

  // 4 rpx >= 1000, or no radius at all: the two end stops only.
  for (const float rpx : {250.0f, 400.0f, 0.0f}) {
    const juce::ColourGradient g = mapimage::makeProbeGlow(centre, rpx, 0.1f);
    ASSERT_EQ(g.getNumColours(), 2) << rpx;
    EXPECT_EQ(alphaAt(g, 0), 0x80);
    EXPECT_EQ(alphaAt(g, 1), 0x05);
    EXPECT_TRUE(g.isRadial);
    EXPECT_EQ(g.point1, centre);
    EXPECT_EQ(g.point2, centre + juce::Point<float>(250, 0));
  }

  const float rpx = 7.0f, radius = 0.1f;
  const juce::ColourGradient g = mapimage::makeProbeGlow(centre, rpx, radius);
  std::vector<double> stops;
  // Stops grow by a quarter each, starting at the probe's edge: 28, 35, 43.75 and so on to about
  // 995, which makes 17 of them plus the two ends.
  for (double a = 4.0 * rpx; a < 1000.0; a *= 1.25) stops.push_back(a);
  ASSERT_EQ(g.getNumColours(), static_cast<int>(stops.size()) + 2);
  for (std::size_t k = 0; k < stops.size(); ++k) {
    const double a = stops[k];
    // At the first stop, 28, the ring term is at its peak of 0.15, the inner term gives 0.272 and
    // the floor 0.02. Together that is 0.442, or alpha 113.
    const double level = std::clamp(0.15 * std::exp(-std::pow((4.0 * rpx - a) / (1000.0 * radius + 10.0), 2)) +
                                        0.33 * std::exp(-std::pow((50.0 - a) / 50.0, 2)) + 0.02,
                                    0.0, 1.0);
    const int i = static_cast<int>(k) + 1;  // after the stop at 0
    // The 1000 units span the gradient's 250 pixels, four to a pixel, so the stop at 28 lies 7
    // pixels out, exactly at rpx.
    EXPECT_NEAR(g.getColourPosition(i), a / 1000.0, 1e-9);
    EXPECT_EQ(alphaAt(g, i), static_cast<int>(std::lround(255.0 * level))) << "stop " << k;
  }
}

// The same format, size and seed give the same picture again, which lets a test rebuild the
// unblurred original instead of keeping a copy. The software image type keeps the pixels in plain
// memory for byte access.
juce::Image testImage(juce::Image::PixelFormat format, int w, int h, juce::uint32 seed) {
  juce::Image image(format, w, h, true, juce::SoftwareImageType());
  juce::Random random(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto a = static_cast<juce::uint8>(random.nextInt(256));
      image.setPixelAt(
          x, y,
          juce::Colour(static_cast<juce::uint8>(random.nextInt(256)), static_cast<juce::uint8>(random.nextInt(256)),
                       static_cast<juce::uint8>(random.nextInt(256)), a));
    }
  return image;
}

bool sameBytes(const juce::Image& a, const juce::Image& b) {
  if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat()) return false;
  const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
  // Compares row by row and only the bytes that hold pixels, because a line may be padded at its
  // end.
  for (int y = 0; y < a.getHeight(); ++y)
    if (std::memcmp(da.getLinePointer(y), db.getLinePointer(y), static_cast<std::size_t>(da.width * da.pixelStride)))
      return false;
  return true;
}

TEST(StackBlur, RadiusLimits) {
  EXPECT_EQ(mapimage::stackBlurRadius(1), 2);
  EXPECT_EQ(mapimage::stackBlurRadius(-5), 2);
  EXPECT_EQ(mapimage::stackBlurRadius(3), 3);
  EXPECT_EQ(mapimage::stackBlurRadius(300), 254);
  for (const auto& [small, same] : {std::pair{1, 2}, std::pair{300, 254}}) {
    // createCopy is needed here: copying a juce::Image shares its pixels, and both blurs would
    // then run on the same picture.
    juce::Image a = testImage(juce::Image::ARGB, 61, 47, 5), b = a.createCopy();
    mapimage::stackBlur(a, small);
    mapimage::stackBlur(b, same);
    EXPECT_TRUE(sameBytes(a, b)) << small << " against " << same;
    // Without this, a blur that did nothing would pass the comparison above.
    EXPECT_FALSE(sameBytes(a, testImage(juce::Image::ARGB, 61, 47, 5)));
  }
}

TEST(StackBlur, BlursTheFourChannelsAsFourSingleChannelImages) {
  // Radii 37 and 254 reach past the 53 x 31 picture, so the handling of the edges is compared as
  // well.
  for (const int radius : {2, 5, 37, 254}) {
    juce::Image argb = testImage(juce::Image::ARGB, 53, 31, static_cast<juce::uint32>(radius));
    std::vector<juce::Image> planes;
    for (int c = 0; c < 4; ++c) {
      juce::Image plane(juce::Image::SingleChannel, 53, 31, true, juce::SoftwareImageType());
      const juce::Image::BitmapData from(argb, juce::Image::BitmapData::readOnly);
      const juce::Image::BitmapData to(plane, juce::Image::BitmapData::writeOnly);
      // The index c counts bytes in memory order, so the check does not depend on which channel
      // comes first on the platform.
      for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 53; ++x) *to.getPixelPointer(x, y) = from.getPixelPointer(x, y)[c];
      mapimage::stackBlur(plane, radius);
      planes.push_back(plane);
    }
    mapimage::stackBlur(argb, radius);
    const juce::Image::BitmapData blurred(argb, juce::Image::BitmapData::readOnly);
    for (int c = 0; c < 4; ++c) {
      const juce::Image::BitmapData plane(planes[static_cast<std::size_t>(c)], juce::Image::BitmapData::readOnly);
      for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 53; ++x)
          ASSERT_EQ(blurred.getPixelPointer(x, y)[c], *plane.getPixelPointer(x, y)) << radius << " " << x << "," << y;
    }
  }
}

TEST(StackBlur, LeavesAConstantImageAlone) {
  for (const int radius : {2, 37, 254}) {
    juce::Image image(juce::Image::ARGB, 40, 30, true, juce::SoftwareImageType());
    // A half-transparent colour gives channels of different values. Rounding must not lose a level
    // in any of them, and the border must not darken, as it would if pixels outside the image
    // counted as zero.
    image.clear(image.getBounds(), juce::Colour(0x98D0D0FF));
    const juce::Image before = image.createCopy();
    mapimage::stackBlur(image, radius);
    EXPECT_TRUE(sameBytes(image, before)) << radius;
  }
}

TEST(StackBlur, SpreadsOnePixelSymmetrically) {
  for (const auto format : {juce::Image::ARGB, juce::Image::SingleChannel}) {
    juce::Image image(format, 41, 41, true, juce::SoftwareImageType());
    image.setPixelAt(20, 20, juce::Colours::white);
    // The radius is kept small on purpose. In each direction the centre has weight 7 of 49 and its
    // neighbour 6, so white falls to about 5 and 4; a much larger radius would leave nothing to
    // tell apart.
    mapimage::stackBlur(image, 6);
    const auto alpha = [&](int x, int y) { return image.getPixelAt(x, y).getAlpha(); };
    EXPECT_GT(alpha(20, 20), 0);
    EXPECT_GT(alpha(20, 20), alpha(21, 20));
    // Runs to 8, two pixels beyond the radius, so the symmetry is checked across the edge of the
    // blur too.
    for (int d = 0; d <= 8; ++d)
      for (int e = 0; e <= 8; ++e) {
        const int v = alpha(20 + d, 20 + e);
        EXPECT_EQ(alpha(20 - d, 20 + e), v);
        EXPECT_EQ(alpha(20 + d, 20 - e), v);
        EXPECT_EQ(alpha(20 + e, 20 + d), v);  // rows and columns alike
      }
    EXPECT_EQ(alpha(20 + 7, 20), 0);  // nothing beyond the radius
  }
}

TEST(StackBlur, IgnoresOtherFormatsAndNullImages) {
  juce::Image rgb = testImage(juce::Image::RGB, 20, 20, 9);
  const juce::Image before = rgb.createCopy();
  mapimage::stackBlur(rgb, 10);
  EXPECT_TRUE(sameBytes(rgb, before));
  juce::Image null;
  mapimage::stackBlur(null, 10);
  EXPECT_FALSE(null.isValid());
}

TEST(ReachBuilder, AnEmptySceneGivesNoSectors) {
  EXPECT_TRUE(buildReach({0, 0}, {}, 0.0f).empty());
  // A horizon does not fill an empty scene: without segments there is nothing to close.
  EXPECT_TRUE(buildReach({0, 0}, {}, 10.0f).empty());
}

// The outline's radius at `angle`: where the ray from Q meets the straight
// edge of the sector that covers the angle; -1 where none does.
float outlineRadius(const std::vector<ReachSector>& outline, float angle) {
  // Angle 0 points up the screen and angles grow clockwise, so pi / 2 looks along (1, 0).
  const auto at = [](float a, float r) { return juce::Point<float>(std::sin(a), -std::cos(a)) * r; };
  for (const auto& s : outline) {
    // Both ends count as inside, so a ray exactly at -pi or pi still finds the sector that ends
    // there.
    if (angle < s.a1 || angle > s.a2) continue;
    float t = 0, u = 0;
    // The ray has length 1, so its parameter t is the distance itself. The edge is a straight
    // chord: with both ends at the square root of 2, the middle of a quarter turn is at 1.
    if (SegmentIndex::intersect({}, at(angle, 1), at(s.a1, s.r1), at(s.a2, s.r2), t, u)) return t;
  }
  return -1.0f;
}

TEST(ReachBuilder, OneSegmentInFrontOfQ) {
  // Angle 0 looks along (0, -1): the segment y = -1, x in -1..1, spans
  // -pi/4 .. pi/4.
  const std::vector<MapScene::Segment> one = {{{-1, -1}, {1, -1}, 1.0f, nullptr}};
  // A horizon of 0 leaves the outline open, so the segment's own sector is all there is.
  const std::vector<ReachSector> open = buildReach({0, 0}, one, 0.0f);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_NEAR(open[0].a1, -pi / 4, 1e-6f);
  EXPECT_NEAR(open[0].a2, pi / 4, 1e-6f);
  EXPECT_NEAR(open[0].r1, std::sqrt(2.0f), 1e-6f);
  EXPECT_NEAR(open[0].r2, std::sqrt(2.0f), 1e-6f);
  EXPECT_NEAR(outlineRadius(open, 0.0f), 1.0f, 1e-6f);

  // Closed by the horizon: pieces of at most pi/4 all around the rest, in
  // angle order, adjoining.
  const std::vector<ReachSector> closed = buildReach({0, 0}, one, 5.0f);
  // The segment covers a quarter turn. The remaining 3/2 pi needs at least six pieces of pi / 4,
  // which makes seven sectors with the segment's own.
  ASSERT_GE(closed.size(), 7u);
  EXPECT_FLOAT_EQ(closed.front().a1, -pi);
  EXPECT_FLOAT_EQ(closed.back().a2, pi);
  int horizonPieces = 0;
  for (std::size_t k = 0; k < closed.size(); ++k) {
    if (k > 0) {
      // Exact equality is intended: adjoining sectors must share the very same angle, or a
      // hairline gap would open between them.
      EXPECT_EQ(closed[k].a1, closed[k - 1].a2);
    }
    // Horizon pieces are told apart by a radius of exactly 5; the one sector left over is the
    // segment.
    if (closed[k].r1 == 5.0f) {
      ++horizonPieces;
      EXPECT_LE(closed[k].a2 - closed[k].a1, pi / 4 + 1e-6f);
    }
  }
  EXPECT_EQ(horizonPieces, static_cast<int>(closed.size()) - 1);
  EXPECT_NEAR(outlineRadius(closed, 0.0f), 1.0f, 1e-6f);
}

TEST(ReachBuilder, KeepsTheNearerOfOverlappingSegmentsAndSplitsAtTheSeam) {
  const std::vector<MapScene::Segment> segments = {
      {{-3, -2}, {3, -2}, 1.0f, nullptr},        // far, in front
      {{-0.5f, -1}, {0.5f, -1}, 1.0f, nullptr},  // near, in front, narrower
      {{-1, 1}, {1, 1}, 1.0f, nullptr},          // behind Q: across the seam at pi
  };
  const std::vector<ReachSector> outline = buildReach({0, 0}, segments, 0.0f);
  // Gaps are allowed here because no horizon closes the outline, but sectors must stay in order
  // and not overlap.
  for (std::size_t k = 1; k < outline.size(); ++k) EXPECT_LE(outline[k - 1].a2, outline[k].a1);
  EXPECT_NEAR(outlineRadius(outline, 0.0f), 1.0f, 1e-5f);                     // the near one in front
  // The near segment ends at atan(0.5), about 27 degrees, and this ray goes out at about 37. Its
  // cosine is 0.8, so it meets the far segment at 2 / 0.8 = 2.5.
  EXPECT_NEAR(outlineRadius(outline, std::atan(0.75f)), 2.0f / 0.8f, 1e-4f);  // beside it the far one
  EXPECT_NEAR(outlineRadius(outline, -std::atan(0.75f)), 2.0f / 0.8f, 1e-4f);
  EXPECT_NEAR(outlineRadius(outline, pi), 1.0f, 1e-5f);  // behind, up to the seam from both sides
  EXPECT_NEAR(outlineRadius(outline, -pi), 1.0f, 1e-5f);
  EXPECT_NEAR(outlineRadius(outline, 0.9f * pi), 1.0f / std::cos(0.1f * pi), 1e-4f);
  // The far segment ends at about 56 degrees and the one behind starts at 135, so a ray at 90
  // meets nothing.
  EXPECT_EQ(outlineRadius(outline, pi / 2), -1.0f);  // the open sides
  EXPECT_EQ(outlineRadius(outline, -pi / 2), -1.0f);
}

TEST(ReachMask, CountingThePolygonsGivesTheBlendedBytes) {
  std::vector<std::pair<test::PlacedMap, juce::Point<float>>> cases;
  cases.emplace_back(test::fiveVoicesAndASet(60), juce::Point<float>(0.1f, -0.05f));  // inside the set's arc
  cases.emplace_back(test::fiveVoicesAndASet(9), juce::Point<float>(2.15f, 1.4f));    // clamped onto a corner
  juce::Random random(11);
  for (int k = 0; k < 4; ++k) {
    test::PlacedMap map;
    for (int v = 0; v < 12; ++v) map.voice(random.nextFloat() * 4 - 2, random.nextFloat() * 2.6f - 1.3f, 0xFF808080);
    cases.emplace_back(std::move(map), juce::Point<float>(random.nextFloat() * 2 - 1, random.nextFloat() - 0.5f));
  }
  for (const auto& [map, probe] : cases) {
    const auto scene = map.scene(probe, 0.12f);
    // The second size is odd in both directions, so the drawing is also compared where it cannot
    // be divided evenly.
    for (const auto& [w, h] : {std::pair{860, 560}, std::pair{123, 77}}) {
      const auto counted = drawReachMask(*scene, w, h, ReachMaskDrawing::countCoveringPolygons);
      const auto blended = drawReachMask(*scene, w, h, ReachMaskDrawing::blendEachPolygon);
      ASSERT_EQ(counted, blended) << probe.toString() << " at " << w << " x " << h;
      // Two masks left blank would also be equal, so this makes sure there was something to
      // compare.
      EXPECT_GT(*std::max_element(blended.begin(), blended.end()), 128);  // something is reached
    }
  }
}

TEST(MapImage, AJuceAssertionFailsTheTest) {
  // What the sizes below guard against: JUCE refuses zero-sized images.
  EXPECT_NONFATAL_FAILURE(juce::Image(juce::Image::ARGB, 0, 3, true, juce::SoftwareImageType()),
                          "JUCE Assertion failure");
}

TEST(MapImage, SizesBelowFourOrAboveTheLimitGiveNullImages) {
  const auto map = test::fiveVoicesAndASet(20);
  const auto scene = map.scene({0.2f, 0.1f}, 0.1f);
  // One side out of range is enough, whether too small, negative or too large.
  const std::pair<int, int> nulls[] = {{0, 0},    {3, 3},    {3, 560},     {860, 3},
                                       {-1, 100}, {100, -5}, {100000, 10}, {10, 8193}};
  for (const auto& [w, h] : nulls) {
    // Starts as a valid 2 x 2 image, so the check below shows that it was replaced by a null one.
    // The call still returns true, so callers must test the image as well as the result.
    juce::Image image(juce::Image::ARGB, 2, 2, true);
    ASSERT_TRUE(renderMapImage(*scene, w, h, image));
    EXPECT_FALSE(image.isValid()) << w << " x " << h;
  }
  // Four is the smallest side because parts are drawn at a quarter of the size: 4 / 4 leaves one
  // pixel, 3 / 4 none. The other sizes do not divide evenly.
  for (const auto& [w, h] : {std::pair{4, 4}, std::pair{5, 5}, std::pair{4, 7}}) {
    juce::Image image;
    ASSERT_TRUE(renderMapImage(*scene, w, h, image));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), w);
    EXPECT_EQ(image.getHeight(), h);
    EXPECT_EQ(image.getFormat(), juce::Image::ARGB);
  }
}

TEST(MapImage, ARedVoiceIsRedAtItsCentre) {
  test::PlacedMap map;
  map.voice(0, 0, 0xFFFF0000);
  // The probe is kept well away so that its disc does not cover the voice, which lands in the
  // middle of the picture.
  const auto scene = map.scene({-1.5f, -1.0f}, 0.1f);
  juce::Image image;
  ASSERT_TRUE(renderMapImage(*scene, 860, 560, image));
  const juce::Colour centre = image.getPixelAt(430, 280);
  // Compares channels instead of asking for pure red, since later stages may change the exact
  // value.
  EXPECT_GT(centre.getRed(), centre.getGreen());
  EXPECT_GT(centre.getRed(), centre.getBlue());
}

TEST(MapImage, HidingTheProbeDiscChangesOnlyTheDisc) {
  const auto map = test::fiveVoicesAndASet(20);
  const juce::Point<float> probe(-0.9f, 0.1f);
  const float radius = 0.1f;
  juce::Image shown, hidden;
  ASSERT_TRUE(renderMapImage(*map.scene(probe, radius, false), 860, 560, shown));
  ASSERT_TRUE(renderMapImage(*map.scene(probe, radius, true), 860, 560, hidden));
  const juce::Point<int> size(860, 560);
  const float zoom = mapview::zoomAt(probe);
  const juce::Point<float> centre = mapview::mapToPixel(size, probe, zoom);
  // 280 is half the image's height, so map radius 0.1 is 28 pixels at zoom 1.
  const float rpx = radius * 280.0f * zoom;
  // The disc is drawn at a quarter of the size and blurred there by 2: its
  // edge reaches a few pixels beyond the radius.
  const float reach = rpx + 4.0f * 4.0f;
  int changedInside = 0;
  for (int y = 0; y < 560; ++y)
    for (int x = 0; x < 860; ++x) {
      const bool same = shown.getPixelAt(x, y) == hidden.getPixelAt(x, y);
      const float distance = centre.getDistanceFrom({static_cast<float>(x), static_cast<float>(y)});
      if (distance > reach) {
        // Stops at the first wrong pixel; a plain expectation could report up to 481600 of them.
        ASSERT_TRUE(same) << x << ", " << y;
      }
      if (!same && distance < rpx) ++changedInside;
    }
  // A full disc has pi * rpx * rpx pixels, so 2.5 asks for about 80 percent and leaves room for
  // pixels that happen to look the same.
  EXPECT_GT(changedInside, static_cast<int>(2.5f * rpx * rpx));  // most of the disc
}

TEST(MapImage, StopsBetweenStages) {
  const auto map = test::fiveVoicesAndASet(20);
  juce::Image image(juce::Image::ARGB, 2, 2, true);
  // The callback asks to stop at once. The false result tells the caller that no new picture was
  // made, and the image passed in must then be left alone, so an earlier picture can stay in use.
  EXPECT_FALSE(renderMapImage(*map.scene({0, 0}, 0.1f), 860, 560, image, [] { return true; }));
  EXPECT_EQ(image.getWidth(), 2);  // left as it was
}

}  // namespace
}  // namespace morvanta
