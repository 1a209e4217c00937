/*
 * Tests the opening scene's shared backdrop effects: plasma preset cycling and its colour bounds,
 * the beat flash, the letterbox band, and the lens and shock-ring refraction. Each test builds a
 * GuardedCanvas, calls one effect with a time, and checks canvas fields or pixels against worked
 * values. The last test runs all four effects in a row on odd sizes and checks guards and finite
 * planes. drawLetterbox takes beats; the other effects take seconds.
 */
#include "scenes/opening/plasma_backdrop.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"
#include "tests/support/guarded_canvas.h"

namespace {

// Beats to seconds at 2.3333333 beats per second, so beat 33 is about 14.14 s.
constexpr float seconds(float beat) { return beat / 2.3333333f; }

TEST(DrawPlasma, CyclesThePresetsEveryElevenSeconds) {
  struct Case {
    float t;
    float glow_decay, vignette;
  };
  // The values imply each preset holds for about 6 s and then blends over the last 5 s of its 11 s
  // slot. So 8.5 s is the blend's midpoint, and 55 s (five slots) is back on preset 0.
  const Case cases[] = {
      {0.0f, 0.8f, 0.3f},
      {5.9f, 0.8f, 0.3f},
      {8.5f, 0.815f, 0.31f},  // halfway from preset 0 to preset 1
      {11.0f, 0.83f, 0.32f},
      {55.0f, 0.8f, 0.3f},
      {-3.0f, 0.82592f, 0.3f},  // preset 4 fading into preset 0, 8 s in: smoothstep(0.4) = 0.352
  };
  for (const Case& k : cases) {
    GuardedCanvas c(20, 10);
    drawPlasma(c.canvas, k.t);
    EXPECT_NEAR(c.canvas.glow_decay, k.glow_decay, 1e-5f) << k.t;
    EXPECT_NEAR(c.canvas.vignette, k.vignette, 1e-5f) << k.t;
    // Scanline strength stays at 0.9 whichever presets are blending.
    EXPECT_EQ(c.canvas.scanline, 0.9f);
    // Vignette tables follow: the outermost column is 1 - k.
    EXPECT_NEAR(c.canvas.vignette_cols[0], 1.0f - k.vignette, 1e-5f) << k.t;
    // Checked on every case, including the negative time.
    EXPECT_TRUE(c.planesFinite());
  }
}

TEST(DrawPlasma, OverwritesColourWithinThePaletteAndAddsGlow) {
  // The fill of 5 lies outside every bound checked below, so any pixel the plasma leaves unwritten
  // fails.
  GuardedCanvas c(40, 30, Color{5.0f, 5.0f, 5.0f});
  // At 2 s preset 0 is still in its hold, so no blend with its neighbour widens the bounds.
  drawPlasma(c.canvas, 2.0f);  // tron alone
  for (uint64_t i = 0; i < c.canvas.pixel_count; ++i) {
    const Color col = c.canvas.color[i];
    ASSERT_LE(col.r, 0.92f * 0.16f + 1e-6f);
    ASSERT_LE(col.b, 0.92f + 1e-6f);
    ASSERT_GE(col.b, 0.92f * 0.06f - 1e-6f);
    ASSERT_GE(c.canvas.glow[i].b, 0.02f);
  }
}

TEST(SetBeatFlash, TicksOnEveryBeatWithAccentFlashes) {
  struct Case {
    float beat, fade;
  };
  // The fade is compared after the beat has gone through seconds() and back, hence the 2e-4
  // tolerance.
  const Case cases[] = {
      {10.0f, 0.0f},
      {15.5f, 0.0f},
      {24.5f, 0.0032539f},
      {33.5f, 0.00875f},
      {40.75f, 0.0573437f},
      {64.0f, 0.52f},
      {66.5f, 0.00875f},
  };
  for (const Case& k : cases) {
    GuardedCanvas c(4, 4);
    setBeatFlash(c.canvas, seconds(k.beat));
    EXPECT_NEAR(c.canvas.fade, k.fade, 2e-4f) << k.beat;
    EXPECT_EQ(c.canvas.fade_color.r, 0.85f);
    EXPECT_EQ(c.canvas.fade_color.g, 0.93f);
    EXPECT_EQ(c.canvas.fade_color.b, 1.0f);
  }
}

TEST(DrawLetterbox, ShortCanvasesAreLeftAlone) {
  // The reference canvas is never drawn on, so any write to the 68-row canvas shows as a
  // difference.
  GuardedCanvas c(10, 68), ref(10, 68);
  drawLetterbox(c.canvas, 3.0f);
  for (uint64_t i = 0; i < c.canvas.pixel_count; ++i) ASSERT_TRUE(sameColor(c.canvas.color[i], ref.canvas.color[i]));
}

TEST(DrawLetterbox, KeepsPatternRowsAndBlanksTheRestOfTheBand) {
  const Color fill{0.25f, 0.5f, 0.75f};
  struct Case {
    float beats;
    uint32_t row;
    float kept;  // share of the row left
  };
  // At beat 0 the pattern lines sit on rows 0, 2, 5, 9 and 14; 0.15 beat later half a row further out.
  const Case cases[] = {{0.0f, 8, 0.0f},   {0.0f, 9, 1.0f},   {0.0f, 10, 0.0f},  {0.0f, 14, 1.0f},
                        {0.0f, 2, 0.0f},   {0.15f, 8, 0.5f},  {0.15f, 9, 0.5f},  {0.15f, 14, 0.5f},
                        {8.4f, 9, 1.0f},   {-8.4f, 14, 1.0f}, {0.0f, 15, 1.0f},  {0.0f, 50, 1.0f}};
  // The canvas is 98 rows tall, so row r and row 97 - r are checked together: the band is expected
  // to be the same at top and bottom.
  for (const Case& k : cases) {
    GuardedCanvas c(6, 98, fill);
    drawLetterbox(c.canvas, k.beats);
    for (uint32_t row : {k.row, 97 - k.row}) {
      // The kept share scales both the kept colour and the 0.1 glow; a blanked row expects zero in
      // both.
      EXPECT_NEAR(c.canvas.at(3, row).g, fill.g * k.kept, 1e-4f) << k.beats << " row " << row;
      EXPECT_NEAR(c.canvas.glowAt(3, row).r, 0.1f * k.kept, 1e-4f) << k.beats << " row " << row;
    }
  }
}

// Pixels a lens can touch: within 52 of the first centre or 58 of the second.
bool nearLens(float W, float H, float b, uint32_t x, uint32_t y) {
  // Each centre swings across 0.42 W and 11.56 rows about the middle, with periods of 37, 23, 29
  // and 19 beats.
  const float l1x = W / 2.0f + 0.42f * W * std::sin(two_pi * b / 37.0f);
  const float l1y = H / 2.0f + 11.56f * std::sin(two_pi * b / 23.0f + 0.35f);
  const float l2x = W / 2.0f + 0.42f * W * std::sin(two_pi * b / 29.0f);
  const float l2y = H / 2.0f + 11.56f * std::sin(two_pi * b / 19.0f + 2.1f);
  // Distances are measured from pixel centres.
  const float px = float(x) + 0.5f, py = float(y) + 0.5f;
  return std::hypot(px - l1x, py - l1y) < 52.5f || std::hypot(px - l2x, py - l2y) < 58.5f;
}

// Pixels changed away from both lenses: only a shock ring can do that.
int ringPixels(float beat) {
  const float W = 400.0f, H = 150.0f;
  GuardedCanvas c(400, 150);
  GuardedCanvas ref(400, 150);
  // The reference stays untouched, so every differing pixel outside both lenses counts as ring.
  refractLensesAndRings(c.canvas, seconds(beat));
  int n = 0;
  for (uint32_t y = 0; y < 150; ++y)
    for (uint32_t x = 0; x < 400; ++x)
      if (!nearLens(W, H, beat, x, y) && !sameColor(c.canvas.at(x, y), ref.canvas.at(x, y))) ++n;
  EXPECT_TRUE(c.guardsIntact());
  return n;
}

TEST(RefractLensesAndRings, RingsRiseOnOddBeatsFrom33AndOnAccentHits) {
  struct Case {
    float beat;
    bool rings;
  };
  const Case cases[] = {
      {20.5f, false},  // before beat 33
      {32.5f, false},
      {33.5f, true},
      {36.2f, true},   // beat 33 is still alive at 3.2 beats
      {69.5f, false},  // the accent passage has no odd-beat kicks
      {87.9f, false},
      {88.5f, true},   // accent hit
      {100.0f, false},
      {133.5f, true},  // kicks again
  };
  // Only whether any ring pixel exists is checked, not how many.
  for (const Case& k : cases) EXPECT_EQ(ringPixels(k.beat) > 0, k.rings) << k.beat;
}

TEST(RefractLensesAndRings, RingFadesOutWithin3_4Beats) {
  // Beat 63 is the last kick before the accent passage.
  EXPECT_GT(ringPixels(66.3f), 0);
  // Beat 63 plus 3.4 is 66.4: 66.3 still shows the ring, 66.45 does not.
  EXPECT_EQ(ringPixels(66.45f), 0);
}

TEST(SharedEffects, WriteOnlyInsideTheCanvas) {
  const uint32_t sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {40, 70}, {177, 98}, {300, 230}};
  const float beats[] = {-30.0f, 0.0f, 33.2f, 35.5f, 64.5f, 96.2f, 121.0f, 124.5f, 131.2f, 133.5f, 699.0f};
  for (const auto& s : sizes) {
    for (float beat : beats) {
      GuardedCanvas c(s[0], s[1]);
      const float t = seconds(beat);
      drawPlasma(c.canvas, t);
      refractLensesAndRings(c.canvas, t);
      // The letterbox gets the beat while the other effects get seconds, matching their
      // signatures.
      drawLetterbox(c.canvas, beat);
      setBeatFlash(c.canvas, t);
      ASSERT_TRUE(c.guardsIntact()) << s[0] << "x" << s[1] << " beat " << beat;
      ASSERT_TRUE(c.planesFinite()) << s[0] << "x" << s[1] << " beat " << beat;
    }
  }
}

}  // namespace
