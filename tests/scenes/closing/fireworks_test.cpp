/*
 * Checks the fireworks: nothing drawn, and no fade, flash or shake, before the first launch near
 * beat 64.7; the first burst's fade, flash place and glow at beat 66; the city rocket's and a rim
 * rocket's launch points; shake as a sum of decaying kicks; and that drawing stays inside the
 * canvas.
 */
#include "scenes/closing/fireworks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scenes/closing/sky_effects.h"
#include "tests/support/guarded_canvas.h"

namespace {

TEST(Fireworks, NothingBeforeTheFirstLaunch) {
  constexpr Color fill{0.1f, 0.1f, 0.1f}, glow_fill{0.0f, 0.0f, 0.0f};
  // 64.69 is still empty, while 64.71 below shows the first rocket, so the launch falls between
  // them.
  for (float b : {-5.0f, 0.0f, 55.0f, 64.69f}) {
    GuardedCanvas g(177, 98, fill, glow_fill);
    drawFireworks(g.canvas, b);
    EXPECT_TRUE(g.holdsOnly(fill, glow_fill)) << b;
    EXPECT_EQ(g.canvas.fade, 0.0f) << b;
    EXPECT_EQ(fireworkFlash(b, 177, 98).strength, 0.0f) << b;
    EXPECT_EQ(fireworkShake(b), 0.0f) << b;
  }
  GuardedCanvas g(177, 98, fill, glow_fill);
  drawFireworks(g.canvas, 64.71f);  // the first rocket is up
  EXPECT_FALSE(g.holdsOnly(fill, glow_fill));
}

TEST(Fireworks, BurstFlashesTheScreenAndReportsItsPlace) {
  GuardedCanvas g(177, 98);
  drawFireworks(g.canvas, 66.0f);
  EXPECT_FLOAT_EQ(g.canvas.fade, 0.42f);
  // The fade colour at 66 is 0.55 of the way from white to 0.22: 1 + 0.55 * (0.22 - 1) = 0.571.
  EXPECT_FLOAT_EQ(g.canvas.fade_color.r, 1.0f + 0.55f * (0.22f - 1.0f));
  const FireworkFlash f = fireworkFlash(66.0f, 177, 98);
  EXPECT_FLOAT_EQ(f.strength, 1.0f);
  EXPECT_FLOAT_EQ(f.x, 0.26f * 177.0f);
  EXPECT_FLOAT_EQ(f.y, 0.3f * 98.0f);
  // The burst point glows.
  EXPECT_GT(g.glowAt(46, 29).r, 0.1f + 0.3f);
}

TEST(Fireworks, CityRocketLeavesFromTheCityLight) {
  const FireworkEvent& city = firework_events[2];
  ASSERT_EQ(city.beat, 74.0f);
  for (auto [w, h] : {std::pair{177.0f, 98.0f}, std::pair{300.0f, 160.0f}}) {
    // The city launch sits 25.67 right and 47.19 up from the point (w - inset, h - inset) on both
    // canvas sizes, so it does not scale with the canvas.
    const RocketPoint L = fireworkLaunch(city, w, h);
    EXPECT_NEAR(L.x - (w - globe_inset), 25.667532f, 2e-4f);
    EXPECT_NEAR((h - globe_inset) - L.y, 47.19228f, 2e-4f);
  }
  // Every other rocket starts on the rim, 55.4 px from the centre, toward its target.
  const FireworkEvent& rim = firework_events[0];
  const RocketPoint L = fireworkLaunch(rim, 177.0f, 98.0f);
  const float dx = L.x - (177.0f - globe_inset), dy = L.y - (98.0f - globe_inset);
  EXPECT_NEAR(std::hypot(dx, dy), 55.4f, 1e-3f);
  EXPECT_LT(dx, 0.0f);
  EXPECT_LT(dy, 0.0f);
}

// Kicks of 1.55 at 66, 1.12 * 1.55 at 70 and 1.55 at 74 each decay as exp(-4.2 * beats since).
// Half a beat after 66 leaves 1.55 * exp(-2.1) = 0.19, and 65.99 gives 0.
TEST(Fireworks, ShakeSumsDecayingKicks) {
  const struct {
    float b;
    double S;
  } cases[] = {
      {65.99f, 0.0},
      {66.0f, 1.55},
      {66.5f, 1.55 * std::exp(-2.1)},
      {70.0f, 1.55 * std::exp(-16.8) + 1.12 * 1.55},
      {74.25f, 1.55 * (std::exp(-4.2 * 8.25) + 1.12 * std::exp(-4.2 * 4.25) + 1.55 * std::exp(-4.2 * 0.25))},
  };
  for (const auto& c : cases) EXPECT_NEAR(fireworkShake(c.b), c.S, 2e-5) << c.b;
}

TEST(Fireworks, WritesOnlyInsideTheCanvas) {
  for (auto [w, h] : {std::pair{1u, 1u}, std::pair{7u, 5u}, std::pair{177u, 98u}, std::pair{178u, 141u}}) {
    // Beats sit at and just after launches and bursts, on canvases down to 1x1.
    for (float b : {64.8f, 66.0f, 66.1f, 72.9f, 74.0f, 80.3f, 84.45f, 86.0f, 86.3f, 88.0f}) {
      GuardedCanvas g(w, h);
      drawFireworks(g.canvas, b);
      EXPECT_TRUE(g.guardsIntact()) << w << "x" << h << " " << b;
      EXPECT_TRUE(g.planesFinite()) << w << "x" << h << " " << b;
    }
  }
}

}  // namespace
