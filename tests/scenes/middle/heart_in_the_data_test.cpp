/*
 * Checks renderHeartInTheData at local beats of a 140-per-minute clock. The scroll text wraps both
 * ways, and at beat 32 the look switches from a tunnel with amber letter sprites to a tube with
 * pink ones. A canvas too large for the tunnel starts from black, nothing is queued before the
 * scene starts, and any size and beat stays in bounds. Letters are read back from the global
 * sprite_list, counted up to the first entry of zero size.
 */
#include "scenes/middle/heart_in_the_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/sprite.h"
#include "scenes/scenes.h"
#include "tests/support/guarded_canvas.h"

namespace {

constexpr float scene_start = 125.14286f;

// Global seconds of local beat b.
float atBeat(float b) { return scene_start + b * 0.42857143f; }

TEST(HeartInTheData, TheTextWrapsBothWays) {
  // Index 199 wraps to 0 and -1 to 198; 10 - 199 = -189 and 10 + 597 = 607 both land on index 10.
  EXPECT_EQ(heart_data_text.size(), 199u);
  EXPECT_EQ(heartDataTextAt(-1), heart_data_text[198]);
  EXPECT_EQ(heartDataTextAt(199), heart_data_text[0]);
  EXPECT_EQ(heartDataTextAt(10), 'D');
  EXPECT_EQ(heartDataTextAt(10 - 199), 'D');
  EXPECT_EQ(heartDataTextAt(10 + 3 * 199), 'D');
}

TEST(HeartInTheData, TunnelUntilBeat32ThenTubeAndThePinkRibbon) {
  struct Case {
    float b;
    float vignette;
    bool amber;
  };
  for (const Case& c : {Case{31.99f, 0.34f, true}, Case{32.0f, 0.30f, false}}) {
    GuardedCanvas g(177, 98);
    // Clearing the whole list first means the count stops at this frame's last sprite.
    std::fill(sprite_list, sprite_list + max_sprites, Sprite{});
    renderHeartInTheData(g.canvas, atBeat(c.b));
    EXPECT_FLOAT_EQ(g.canvas.vignette, c.vignette) << c.b;
    EXPECT_FLOAT_EQ(g.canvas.glow_decay, c.b < 32.0f ? 0.72f : 0.74f) << c.b;
    if (!c.amber) {
      EXPECT_FLOAT_EQ(g.canvas.fade_color.g, 0.62f);
    }
    // Amber letters are greener than blue, pink ones bluer than green, highlight or not.
    uint32_t count = 0;
    for (; count < max_sprites && sprite_list[count].size > 0.0f; ++count) {
      const Color col = sprite_list[count].color;
      // Green above blue means amber, so any pink sprite at beat 31.99, or any amber one at 32,
      // fails.
      ASSERT_EQ(col.g > col.b, c.amber) << c.b << " sprite " << count;
    }
    EXPECT_GT(count, 20u);
    EXPECT_TRUE(g.planesFinite());
  }
}

TEST(HeartInTheData, TooLargeForTheTunnelStartsFromBlack) {
  // Whatever the colour plane held, the frame comes out the same: black under drops, water and ribbon.
  const float t = atBeat(12.3f);
  // At 221 wide the canvas is over the tunnel's size limit.
  GuardedCanvas grey(221, 60, {0.5f, 0.5f, 0.5f}), red(221, 60, {1.0f, 0.0f, 0.0f});
  renderHeartInTheData(grey.canvas, t);
  renderHeartInTheData(red.canvas, t);
  // Identical colour bytes show the frame does not read what the plane held.
  EXPECT_EQ(std::memcmp(grey.canvas.color, red.canvas.color, grey.canvas.pixel_count * sizeof(Color)), 0);
  uint64_t black = 0, lit = 0;
  for (uint64_t i = 0; i < grey.canvas.pixel_count; ++i) {
    const Color c = grey.canvas.color[i];
    if (c.r == 0.0f && c.g == 0.0f && c.b == 0.0f) ++black;
    else ++lit;
  }
  EXPECT_GT(black, grey.canvas.pixel_count / 2);
  EXPECT_GT(lit, 50u);  // the ribbon and the drops
  EXPECT_FLOAT_EQ(grey.canvas.vignette, 0.34f);
}

TEST(HeartInTheData, NoRibbonBeforeTheSceneStarts) {
  for (const float b : {0.0f, -0.5f, -3.9f}) {
    Sprite marker;
    // A sentinel x in sprite 0, which survives only if the render queues nothing.
    marker.x = 12345.0f;
    sprite_list[0] = marker;
    GuardedCanvas g(60, 40);
    renderHeartInTheData(g.canvas, atBeat(b));
    EXPECT_EQ(sprite_list[0].x, 12345.0f) << b;
  }
  GuardedCanvas g(177, 98);
  renderHeartInTheData(g.canvas, atBeat(0.5f));
  // Half a beat in, the render has replaced sprite 0.
  EXPECT_NE(sprite_list[0].x, 12345.0f);
}

TEST(HeartInTheData, AnySizeAndBeatStaysInsideAndFinite) {
  // 220 by 112 and 221 by 113 sit on either side of the tunnel's limit.
  const uint32_t sizes[][2] = {{1, 1}, {2, 3}, {9, 5}, {64, 20}, {177, 98}, {220, 112}, {221, 113}, {261, 60}, {300, 120}};
  const float beats[] = {288.0f, 290.3f, 292.0f, 300.7f, 318.0f, 320.5f, 323.99f, 324.0f,
                         337.0f, 340.0f, 345.0f, 349.5f, 353.0f, 355.99f};
  for (const auto& s : sizes) {
    for (const float beat : beats) {
      GuardedCanvas g(s[0], s[1]);
      // These are global beats: 292 × 0.42857143 ≈ 125.14 is scene_start, so 288 and 290.3 fall
      // before it. 323.99 and 324 straddle local beat 32, and 355.99 is local beat 63.99.
      renderHeartInTheData(g.canvas, beat * 0.42857143f);
      ASSERT_TRUE(g.guardsIntact()) << s[0] << "x" << s[1] << " at beat " << beat;
      ASSERT_TRUE(g.planesFinite()) << s[0] << "x" << s[1] << " at beat " << beat;
    }
  }
}

}  // namespace
