#include "scenes/closing/ending.h"

#include <gtest/gtest.h>

#include "engine/frame_counter.h"
#include "engine/sprite.h"
#include "scenes/closing/digit_tunnel.h"
#include "scenes/closing/ending_ribbon.h"
#include "scenes/scenes.h"
#include "tests/support/guarded_canvas.h"

namespace {

float secondsAtBeat(float beat) { return beat * 0.42857143f; }

}  // namespace

TEST(Ending, Tables) {
  EXPECT_EQ(ending_scroll_text.size(), 69u);
  EXPECT_EQ(ending_scroll_text.substr(10, 29), "WE CAME IN NEON AND GRATITUDE");
  EXPECT_EQ(tunnel_digits[0][2], 0x13);
  EXPECT_EQ(tunnel_digits[1][6], 0x0e);
  EXPECT_EQ(credit_names[2].name, "K7Z");
}

TEST(Ending, LayerClocks) {
  // The flight: full strength at ending beat 13, gone at 24.
  EXPECT_EQ(endingLandscapeFade(13.0f), 1.0f);
  EXPECT_EQ(endingLandscapeFade(24.0f), 0.0f);
  EXPECT_GT(endingLandscapeFade(21.0f), 0.0f);

  // The heart: no swell and no white from 676 until the first closing hit.
  const struct {
    float gb, pulse, white;
  } hearts[] = {{676.0f, 0, 0}, {687.99f, 0, 0}, {688.0f, 2.5f, 1.0f}, {689.0f, 2.5f, 1.0f}};
  for (const auto& h : hearts) {
    const HeartFlash f = endingHeartFlash(h.gb);
    EXPECT_FLOAT_EQ(f.pulse, h.pulse) << h.gb;
    EXPECT_FLOAT_EQ(f.white, h.white) << h.gb;
  }

  // Credits: one name every 2.33 beats with a short gap, three names in all.
  const struct {
    float cb;
    int32_t index;
  } credits[] = {{-0.1f, -1}, {0.0f, 0}, {2.29f, 0}, {2.31f, -1}, {2.33f, 1}, {4.7f, 2}, {6.99f, -1}, {9.0f, -1}};
  for (const auto& c : credits) EXPECT_EQ(creditIndex(c.cb), c.index) << c.cb;
  EXPECT_EQ(creditScale(80), 1);
  EXPECT_EQ(creditScale(177), 3);
  EXPECT_EQ(creditScale(400), 3);
  EXPECT_EQ(creditScale(1), 1);
}

TEST(Ending, TooLargeForTheTunnelDrawsOnBlack) {
  // 221 columns get no tunnel tables: the colour plane starts black whatever it held.
  GuardedCanvas red(221, 112, {1, 0, 0}), grey(221, 112, {0.5f, 0.5f, 0.5f});
  const float t = secondsAtBeat(650.0f);
  renderEnding(red.canvas, t);
  renderEnding(grey.canvas, t);
  for (uint64_t i = 0; i < red.canvas.pixel_count; ++i) {
    ASSERT_EQ(red.canvas.color[i].r, grey.canvas.color[i].r);
    ASSERT_EQ(red.canvas.color[i].g, grey.canvas.color[i].g);
  }
  EXPECT_FLOAT_EQ(red.canvas.glow_decay, 0.72f);

  // 220 x 112 draws it: the picture no longer depends on the plane's old contents either, and is lit.
  GuardedCanvas fits(220, 112, {1, 0, 0});
  renderEnding(fits.canvas, t);
  float lit = 0;
  for (uint64_t i = 0; i < fits.canvas.pixel_count; ++i) lit += fits.canvas.color[i].g;
  EXPECT_GT(lit, 100.0f);
}

TEST(Ending, DuringTheFlashOnlyBackdropLayersDraw) {
  // Before the ending's first beat no statistics, ribbon, credits or card: the picture is the same
  // whatever frame count the statistics would read.
  GuardedCanvas a(177, 98), b(177, 98);
  const uint64_t saved = frame_counter;
  frame_counter = 5;
  renderEnding(a.canvas, secondsAtBeat(645.0f));
  frame_counter = 99999;
  renderEnding(b.canvas, secondsAtBeat(645.0f));
  frame_counter = saved;
  for (uint64_t i = 0; i < a.canvas.pixel_count; ++i) ASSERT_EQ(a.canvas.color[i].r, b.canvas.color[i].r);
}

TEST(Ending, RibbonLettersBecomeSprites) {
  GuardedCanvas g(177, 98);
  const uint32_t count = drawEndingRibbon(g.canvas, 2.0f);
  EXPECT_GT(count, 50u);
  EXPECT_LE(count, max_sprites);
  EXPECT_TRUE(g.guardsIntact());
}

TEST(Ending, StaysInsideTheCanvas) {
  const struct {
    uint32_t w, h;
  } sizes[] = {{1, 1}, {80, 50}, {177, 98}, {220, 112}, {221, 112}};
  for (auto s : sizes) {
    GuardedCanvas g(s.w, s.h);
    for (float beat = 642.0f; beat <= 700.0f; beat += 1.37f) {
      renderEnding(g.canvas, secondsAtBeat(beat));
      ASSERT_TRUE(g.guardsIntact()) << s.w << "x" << s.h << " beat " << beat;
      ASSERT_TRUE(g.planesFinite()) << s.w << "x" << s.h << " beat " << beat;
    }
  }
}
