/*
 * Checks renderAsmReveal against its parts at times counted in beats from scene_start, at 140
 * beats a minute. Before the scene only the starfield shows, and then title cards fade their
 * letters in and out. From beat 38 the listing is drawn over the stars, and after beat 61 the
 * frame changes. The starfield is driven by seconds since scene_start and the listing by beats
 * since 38.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "scenes/common/starfield.h"
#include "scenes/middle/asm_listing.h"
#include "scenes/scenes.h"
#include "tests/support/guarded_canvas.h"

namespace {

constexpr float scene_start = 168.85715f;
constexpr Color glow_fill{0.1f, 0.05f, 0.02f};

// There are 140 / 60 beats per second, so beat 38 falls 38 × 60 / 140 ≈ 16.29 s after scene_start.
float sceneBeat(float t) { return (t - scene_start) * 140.0f / 60.0f; }
float timeAtBeat(float b) { return scene_start + b * 60.0f / 140.0f; }

// Two canvases match when both colour and glow agree at every pixel.
bool samePlanes(const GuardedCanvas& a, const GuardedCanvas& b) {
  for (uint32_t y = 0; y < a.canvas.height; ++y)
    for (uint32_t x = 0; x < a.canvas.width; ++x)
      if (!sameColor(a.at(x, y), b.at(x, y)) || !sameColor(a.glowAt(x, y), b.glowAt(x, y))) return false;
  return true;
}

TEST(AsmReveal, BeforeTheSceneOnlyTheStarfield) {
  for (float t : {160.0f, 168.5f}) {
    GuardedCanvas scene(177, 98), stars(177, 98);
    renderAsmReveal(scene.canvas, t);
    // The starfield takes scene-local seconds, which are negative before the scene.
    drawStarfield(stars.canvas, t - scene_start);
    EXPECT_TRUE(samePlanes(scene, stars)) << t;
  }
}

TEST(AsmReveal, TitleCardsFadeInAndOut) {
  // At alpha 0 the letters are black and add no light: stars or black, glow as it was (within
  // what the float beat clock leaves of the alpha).
  auto near = [](Color a, Color b) {
    return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f;
  };
  for (float b : {0.0f, 9.0f}) {
    const float t = timeAtBeat(b);
    // Both canvases start with a black colour plane and the same glow fill, so any write to the
    // glow shows up.
    GuardedCanvas scene(177, 98, {}, glow_fill), stars(177, 98, {}, glow_fill);
    renderAsmReveal(scene.canvas, t);
    drawStarfield(stars.canvas, t - scene_start);
    for (uint32_t y = 0; y < 98; ++y)
      for (uint32_t x = 0; x < 177; ++x) {
        const bool star = near(scene.at(x, y), stars.at(x, y));
        ASSERT_TRUE(star || near(scene.at(x, y), {})) << b << " " << x << "," << y;
        ASSERT_TRUE(near(scene.glowAt(x, y), glow_fill)) << b;
      }
  }
  // Stars and the light pool stay under 0.85; only letters at (nearly) full strength pass it.
  auto brightest = [](float b) {
    // Black colour and glow, so the only light is what the scene draws.
    GuardedCanvas g(177, 98, {}, {});
    renderAsmReveal(g.canvas, timeAtBeat(b));
    float top = 0.0f;
    for (uint64_t i = 0; i < g.canvas.pixel_count; ++i) top = std::max(top, g.canvas.color[i].b);
    return top;
  };
  // Letters are near full strength at beats 1.2 and 10.2 and faint at beat 0.3.
  EXPECT_GT(brightest(1.2f), 0.85f);
  EXPECT_LT(brightest(0.3f), 0.6f);
  EXPECT_GT(brightest(10.2f), 0.85f);
}

TEST(AsmReveal, InterludeGivesWayToTheListingAndStillRowsComeLate) {
  // Listing over the stars alone, as the scene should draw it at beat b.
  auto listingOnly = [](float t) {
    auto g = std::make_unique<GuardedCanvas>(177, 98);
    drawStarfield(g->canvas, t - scene_start);
    // The listing's clock is beats since 38, so beat 45 shows it at v = 7.
    drawAsmListing(g->canvas, sceneBeat(t) - 38.0f);
    return g;
  };
  for (float b : {38.0f, 45.0f, 60.99f}) {
    const float t = timeAtBeat(b);
    GuardedCanvas scene(177, 98);
    renderAsmReveal(scene.canvas, t);
    EXPECT_TRUE(samePlanes(scene, *listingOnly(t))) << b;
  }
  const float t = timeAtBeat(61.5f);
  GuardedCanvas scene(177, 98);
  renderAsmReveal(scene.canvas, t);
  // Half a beat past 61, the scene draws more than the stars and the listing.
  EXPECT_FALSE(samePlanes(scene, *listingOnly(t)));
}

TEST(AsmReveal, StaysInsideEveryCanvas) {
  const uint32_t sizes[][2] = {{1, 1}, {11, 5}, {13, 9}, {177, 98}, {200, 98}, {400, 300}};
  for (const auto& s : sizes) {
    GuardedCanvas g(s[0], s[1]);
    // Steps of 0.173 s, from just before scene_start to about 34 s after it.
    for (float t = 167.0f; t < 203.0f; t += 0.173f) {
      renderAsmReveal(g.canvas, t);
      ASSERT_TRUE(g.guardsIntact()) << s[0] << "x" << s[1] << " t " << t;
      ASSERT_TRUE(g.planesFinite()) << s[0] << "x" << s[1] << " t " << t;
    }
  }
}

}  // namespace
