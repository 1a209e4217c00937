/*
 * Tests sprite drawing. drawSprite must cover the expected pixels on a guarded 20 x 16 canvas,
 * scale colour and glow by the brightness factor k, and blend colour by opacity while adding glow.
 * It must clip at the edges and draw nothing for NaN or infinite centre, size or opacity. It must
 * never write past the guards. appendSprite, orderSpriteList and drawSpriteList work on the shared
 * sprite_list: appendSprite grows it through a caller-held count, capped at max_sprites, and
 * ordering puts the farthest depth first with ties kept in append order.
 */
#include "engine/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/maths.h"
#include "tests/support/guarded_canvas.h"

namespace {

constexpr Color fill{0.2f, 0.4f, 0.6f};
constexpr Color glow_fill{0.1f, 0.1f, 0.1f};

// Colour and glow defaults differ in every channel, so a mix-up between them shows.
Sprite spriteAt(float x, float y, float size, Color color = {1.0f, 0.5f, 0.25f}, Color glow = {0.5f, 1.0f, 2.0f}) {
  Sprite s;
  s.x = x;
  s.y = y;
  s.size = size;
  s.color = color;
  s.glow = glow;
  return s;
}

bool near(Color a, Color b) {
  // The tolerance is 1e-6 per channel, enough to absorb rounding in the blend.
  return std::fabs(a.r - b.r) < 1e-6f && std::fabs(a.g - b.g) < 1e-6f && std::fabs(a.b - b.b) < 1e-6f;
}

TEST(Sprite, FootprintBrightnessOpacityAndClipping) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Sprite s;
    float opacity;
    int x0, x1, y0, y1;  // covered pixels on the 20 x 16 canvas; x0 > x1 for none
    float k;
  };
  // The footprint is covered by inclusive pixel bounds: size 1 at x 10.3 covers columns 9 and 10,
  // and size 4 at 10 covers 8 to 12. A 0.1 sprite still covers 2 x 2 pixels, at a quarter
  // brightness.
  const Case cases[] = {
      {"size 1 off-centre", spriteAt(10.3f, 5.0f, 1.0f), 1.0f, 9, 10, 4, 5, 1.0f},
      {"size 4 on a whole point", spriteAt(10.0f, 10.0f, 4.0f), 1.0f, 8, 12, 8, 12, 1.0f},
      {"tiny sprite is 2 x 2 and dim", spriteAt(10.5f, 10.5f, 0.1f), 1.0f, 10, 11, 10, 11, 0.25f},
      {"opacity 0.5 blends halfway", spriteAt(10.3f, 5.0f, 1.0f), 0.5f, 9, 10, 4, 5, 1.0f},
      {"opacity 2 replaces", spriteAt(10.3f, 5.0f, 1.0f), 2.0f, 9, 10, 4, 5, 1.0f},
      {"top left corner clipped", spriteAt(0.0f, 0.0f, 4.0f), 1.0f, 0, 2, 0, 2, 1.0f},
      {"bottom right corner clipped", spriteAt(19.5f, 15.5f, 3.0f), 1.0f, 18, 19, 14, 15, 1.0f},
      {"wholly off the canvas", spriteAt(-10.0f, 5.0f, 2.0f), 1.0f, 1, 0, 1, 0, 1.0f},
      {"huge size covers everything", spriteAt(10.0f, 8.0f, 1e30f), 1.0f, 0, 19, 0, 15, 1.0f},
      {"huge centre", spriteAt(1e30f, -1e30f, 2.0f), 1.0f, 1, 0, 1, 0, 1.0f},
      {"NaN centre", spriteAt(nan, 5.0f, 2.0f), 1.0f, 1, 0, 1, 0, 1.0f},
      {"NaN size", spriteAt(5.0f, 5.0f, nan), 1.0f, 1, 0, 1, 0, 1.0f},
      {"infinite size", spriteAt(5.0f, 5.0f, inf), 1.0f, 1, 0, 1, 0, 1.0f},
      {"NaN opacity", spriteAt(5.0f, 5.0f, 2.0f), nan, 1, 0, 1, 0, 1.0f},
  };
  for (const Case& c : cases) {
    GuardedCanvas g(20, 16, fill, glow_fill);
    drawSprite(g.canvas, c.s, c.opacity);
    const Color target = c.s.color * c.k;
    // Below opacity 1, colour moves linearly from fill toward target: at 0.5, red is 0.2 + (1.0 -
    // 0.2) * 0.5 = 0.6.
    const Color want_color = c.opacity >= 1.0f ? target : fill + (target - fill) * c.opacity;
    // Glow is added on top of the fill, scaled by opacity, without the cap: at opacity 2 twice the
    // glow is added.
    const Color want_glow = glow_fill + (c.s.glow * c.k) * c.opacity;
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 20; ++x) {
        const bool in = int(x) >= c.x0 && int(x) <= c.x1 && int(y) >= c.y0 && int(y) <= c.y1;
        ASSERT_TRUE(near(g.at(x, y), in ? want_color : fill)) << c.what << " at " << x << "," << y;
        ASSERT_TRUE(near(g.glowAt(x, y), in ? want_glow : glow_fill)) << c.what << " at " << x << "," << y;
      }
    }
    // The guards around the canvas must show no write outside it.
    EXPECT_TRUE(g.guardsIntact()) << c.what;
  }
}

TEST(Sprite, NearerSpritesAndLaterEqualOnesShow) {
  const Color red{1, 0, 0}, green{0, 1, 0};
  struct Case {
    float first_depth, second_depth;
    Color shows;
  };
  // The smaller depth is nearer and shows; at equal depth the later append, green, shows.
  const Case cases[] = {{5.0f, 2.0f, green}, {2.0f, 5.0f, red}, {3.0f, 3.0f, green}};
  for (const Case& c : cases) {
    GuardedCanvas g(8, 8);
    uint32_t count = 0;
    Sprite a = spriteAt(4, 4, 2, red), b = spriteAt(4, 4, 2, green);
    a.depth = c.first_depth;
    b.depth = c.second_depth;
    // count is held by the caller and advanced by appendSprite; the sprites live in the shared
    // sprite_list.
    appendSprite(count, a);
    appendSprite(count, b);
    drawSpriteList(g.canvas, count);
    EXPECT_TRUE(sameColor(g.at(4, 4), c.shows)) << c.first_depth << " " << c.second_depth;
  }
}

TEST(Sprite, OrderIsStableAndTotalOverOddDepths) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float depths[] = {1.0f, nan, -0.0f, 0.0f, inf, -inf, 1.0f, -2.5f, nan, 1e-40f, 3.0f};
  constexpr uint32_t n = sizeof depths / sizeof depths[0];
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    Sprite s;
    s.depth = depths[i];
    s.x = float(i);  // remembers the append order
    appendSprite(count, s);
  }
  orderSpriteList(count);
  // NaN counts as the farthest, -0 as 0; equal keys keep their append order.
  const float want_order[] = {1, 8, 4, 10, 0, 6, 9, 2, 3, 7, 5};
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(sprite_list[i].x, want_order[i]) << i;
}

TEST(Sprite, TheListHoldsAtMost8192) {
  uint32_t count = 0;
  // The loop appends one more than max_sprites; count stops at the cap.
  for (uint32_t i = 0; i <= max_sprites; ++i) {
    Sprite s;
    s.x = float(i);
    appendSprite(count, s);
  }
  EXPECT_EQ(count, max_sprites);
  // The last slot holds the last sprite that fit, not the overflowing one.
  EXPECT_EQ(sprite_list[max_sprites - 1].x, float(max_sprites - 1));
}

}  // namespace
