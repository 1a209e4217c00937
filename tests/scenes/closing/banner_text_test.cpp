/*
 * Checks the closing scene's banner routines: the scan beam's split across two rows and its
 * sparks, the firework burst's spark count, directions, drawn life and pink colour, and the banner
 * text's four styles, highlight sweep, tiny-scale rounding and edge clipping. Each test draws into
 * a GuardedCanvas and reads pixels back through at, glowAt or the raw color and glow arrays.
 * guardsIntact confirms that nothing was written past either plane.
 */
#include "scenes/closing/banner_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/guarded_canvas.h"

namespace {

// Highlight with its first field at -1e9 and zeros elsewhere; the tests use it as the plain
// baseline that the swept drawings are compared against.
constexpr BannerHighlight no_sweep{-1e9f, 0.0f, 0.0f};
constexpr Color ice{0.5f, 0.82f, 1.0f}, ice_glow{0.16f, 0.42f, 0.85f};

// At row 10.25 the beam splits 75/25 between rows 10 and 11, scaled by the 0.5 strength: 0.375 and
// 0.125 of red. Every other row's dimmest pixel stays at 0.
TEST(ScanBeam, FractionalRowSplitsBetweenTwoRows) {
  GuardedCanvas g(177, 98, Color{}, Color{});
  drawScanBeam(g.canvas, {1.0f, 0.0f, 0.0f}, 1234u, 10.25f, 0.5f, 0.3f);
  // Sparks only add, so the dimmest pixel of a row shows the beam alone.
  auto rowMin = [&](uint32_t y) {
    // Starts above any reachable value so the first pixel sets the minimum.
    float m = 1e9f;
    for (uint32_t x = 0; x < 177; ++x) m = std::min(m, g.at(x, y).r);
    return m;
  };
  EXPECT_FLOAT_EQ(rowMin(10), 0.75f * 0.5f);
  EXPECT_FLOAT_EQ(rowMin(11), 0.25f * 0.5f);
  // Any row outside 10 and 11 that holds beam light fails at once, and the row number is streamed
  // so the failure names it.
  for (uint32_t y = 0; y < 98; ++y)
    if (y != 10 && y != 11) {
      ASSERT_EQ(rowMin(y), 0.0f) << y;
    }
  EXPECT_TRUE(g.guardsIntact());
}

// With strength 1 on a single 177-pixel row, the beam gives every pixel blue 1, so only pixels
// that also hold a spark head exceed 1. Those must lie between 177*3/10 - 4 = 49 and 177*7/10 + 4
// = 127.
TEST(ScanBeam, SparksSitNearTheMiddleAtTravelZeroWithTheirTrails) {
  // Blue beam: the heads' paler colour lights red, the trails add blue only.
  GuardedCanvas g(177, 1, Color{}, Color{});
  drawScanBeam(g.canvas, {0.0f, 0.0f, 1.0f}, 77u, 0.0f, 1.0f, 0.0f);
  float red = 0.0f, blue = 0.0f;
  for (uint32_t x = 0; x < 177; ++x) {
    const Color c = g.at(x, 0);
    red += c.r;
    blue += c.b;
    if (c.b > 1.0f) {
      EXPECT_GE(x, 177u * 3 / 10 - 4);
      EXPECT_LE(x, 177u * 7 / 10 + 4);
    }
  }
  // Four heads of strength 1 (0.6 red, 1 blue) and four trails of 0.8 + 0.6 + 0.4 + 0.2.
  EXPECT_NEAR(red, 4 * 0.6f, 1e-5f);
  // The beam's 177 plus the 4 heads plus four trails of 2.0 each: 177 + 4 + 8 = 189.
  EXPECT_NEAR(blue, 177.0f + 4 * 1.0f + 4 * 2.0f, 1e-4f);
  EXPECT_TRUE(g.guardsIntact());
}

// The spark count follows the second field: 96 at 1, 48 at 0.5, none at 0, and capped at 96 at 3.
// Both bursts keep spark i within 0.45 rad of slot i * 2pi / 96, so the half burst reuses the
// first 48 slots of the full one instead of respacing 48 sparks around the circle. For example, i
// = 24 sits near pi/2.
TEST(FireworkBurst, HalfIntensityHas48SparksOnTheFirst48Directions) {
  const BurstParams full{0, 1.0f, 1.0f}, half{977, 0.5f, 0.82f};
  EXPECT_EQ(burstSparkCount(full), 96u);
  EXPECT_EQ(burstSparkCount(half), 48u);
  EXPECT_EQ(burstSparkCount({5, 0.0f, 1.0f}), 0u);
  EXPECT_EQ(burstSparkCount({5, 3.0f, 1.0f}), 96u);
  for (uint32_t i = 0; i < 48; ++i) {
    const float slot = float(i) * 6.2831855f / 96.0f;
    EXPECT_NEAR(burstSparkDirection(half, i), slot, 0.4501f) << i;
    EXPECT_NEAR(burstSparkDirection(full, i), slot, 0.4501f) << i;
  }
}

TEST(FireworkBurst, DrawsNothingAtAgeZeroOrAfterItsLife) {
  const BurstParams full{0, 1.0f, 1.0f};
  struct Case {
    float age;
    bool draws;
  } cases[] = {{-0.2f, false}, {0.0f, false}, {1.7901f, false}, {5.0f, false}, {0.25f, true}, {1.0f, true}};
  for (const Case& c : cases) {
    GuardedCanvas g(177, 98);
    const Color fill = g.at(0, 0), glow_fill = g.glowAt(0, 0);
    // Draws once with the flag false and once with it true, so neither variant may draw outside
    // the live age window.
    drawFireworkBurst(g.canvas, false, full, c.age, 88.0f, 49.0f);
    drawFireworkBurst(g.canvas, true, full, c.age, 88.0f, 49.0f);
    EXPECT_EQ(!g.holdsOnly(fill, glow_fill), c.draws) << c.age;
    EXPECT_TRUE(g.guardsIntact());
  }
}

// On black planes at age 0.5, every pixel with red above 0.3 has red at least equal to green, and
// more than 100 such pixels exist. Each lit glow pixel's green is 0.16 of its red, one hue scaled
// by brightness, within a small relative tolerance.
TEST(FireworkBurst, SparksArePinkHearts) {
  GuardedCanvas g(177, 98, Color{}, Color{});
  drawFireworkBurst(g.canvas, false, {0, 1.0f, 1.0f}, 0.5f, 88.0f, 49.0f);
  drawFireworkBurst(g.canvas, true, {0, 1.0f, 1.0f}, 0.5f, 88.0f, 49.0f);
  uint32_t pink = 0;
  for (uint64_t i = 0; i < g.canvas.pixel_count; ++i) {
    const Color c = g.canvas.color[i], w = g.canvas.glow[i];
    if (c.r > 0.3f) {
      EXPECT_GE(c.r, c.g) << i;
      ++pink;
    }
    if (w.r > 0.0f) {
      EXPECT_NEAR(w.g, 0.16f * w.r, 1e-4f * w.r + 1e-6f) << i;
    }
  }
  EXPECT_GT(pink, 100u);
}

TEST(BannerText, StylesAndTheSweep) {
  // Pixel counts of one word in each style at scale 2: outline drops the interior, two-tone
  // paints it in colour B.
  auto draw = [](uint8_t style, const BannerHighlight& h, GuardedCanvas& g) {
    drawBannerText(g.canvas, "HELLO!", ice, ice_glow, style, 20.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                   {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, h);
  };
  auto count = [](const GuardedCanvas& g, Color c) {
    uint32_t n = 0;
    for (uint64_t i = 0; i < g.canvas.pixel_count; ++i) n += sameColor(g.canvas.color[i], c);
    return n;
  };
  GuardedCanvas solid(177, 98, Color{}), outline(177, 98, Color{}), two_tone(177, 98, Color{}), three(177, 98, Color{});
  draw(0, no_sweep, solid);
  draw(1, no_sweep, outline);
  draw(2, no_sweep, two_tone);
  draw(3, no_sweep, three);
  // The outline keeps only the edge in ice, and two-tone paints the interior red. So edge plus
  // inner must equal the solid count, and style 3 paints exactly as many ice pixels as solid.
  const uint32_t all = count(solid, ice), edge = count(outline, ice), inner = count(two_tone, {1.0f, 0.0f, 0.0f});
  EXPECT_GT(all, 200u);
  EXPECT_GT(inner, 0u);
  EXPECT_EQ(edge + inner, all);
  EXPECT_EQ(count(two_tone, ice), edge);
  EXPECT_EQ(count(three, ice), all);

  // A sweep whose third field is 0 matches the plain drawing. At 0.85 it recolours some ice
  // pixels.
  GuardedCanvas zero(177, 98, Color{}), swept(177, 98, Color{});
  draw(0, {88.0f, 30.0f, 0.0f}, zero);
  draw(0, {88.0f, 30.0f, 0.85f}, swept);
  EXPECT_EQ(count(zero, ice), all);
  EXPECT_LT(count(swept, ice), all);
  // No pixel's red falls below the unswept drawing's, so the sweep only adds red.
  for (uint64_t i = 0; i < swept.canvas.pixel_count; ++i) EXPECT_GE(swept.canvas.color[i].r, solid.canvas.color[i].r);
}

TEST(BannerText, TooSmallScaleRoundsAwayAndWideWordsClip) {
  GuardedCanvas tiny(177, 98, Color{});
  drawBannerText(tiny.canvas, "HELLO", ice, ice_glow, 0, 40.0f, 0.12f, 0.0f, 0.0f, 0.0f, 0.0f, {}, {}, no_sweep);
  uint32_t lit = 0;
  for (uint64_t i = 0; i < tiny.canvas.pixel_count; ++i) lit += tiny.canvas.color[i].b > 0.0f;
  // At scale 0.12 the glyphs round away to almost nothing, so fewer than 30 pixels get any blue.
  EXPECT_LT(lit, 30u);
  // A word wider than the canvas is cut at both edges.
  GuardedCanvas wide(177, 98, Color{});
  drawBannerText(wide.canvas, "HHHHHHHHH", ice, ice_glow, 2, 10.0f, 3.0f, 0.0f, 1.0f, 3.14159265f, 1.0f, ice, ice_glow,
                 no_sweep);
  uint32_t left = 0, right = 0;
  for (uint32_t y = 0; y < 98; ++y) {
    left += wide.at(0, y).b > 0.0f;
    right += wide.at(176, y).b > 0.0f;
  }
  EXPECT_GT(left, 0u);
  EXPECT_GT(right, 0u);
  // Even with the word overrunning both sides of the 177-wide canvas, clipping leaves the guard
  // cells untouched.
  EXPECT_TRUE(wide.guardsIntact());
}

}  // namespace
