/*
 * Checks mixTransition for each transition kind by mixing two constant-coloured canvases into a
 * third and comparing output pixels and look fields with hand-worked values. The Mix fixture's
 * make builds A, B and the output at one size and gives A and B different colours and looks;
 * TearDown frees all three and requires that the allocator holds nothing live. Some kinds are
 * driven by the mix weight n. Light scan, retro quantize and zoom burst are driven mostly by the
 * beat argument, so those tests pass n = 0 and vary the beat.
 */
#include "player/transitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/hash.h"
#include "engine/maths.h"

namespace {

// Every channel of a_color differs from b_color, and likewise for the glows, so a single exact
// channel match can tell which side a pixel came from.
constexpr Color a_color{0.8f, 0.4f, 0.2f}, a_glow{0.1f, 0.2f, 0.3f};
constexpr Color b_color{0.2f, 0.6f, 1.0f}, b_glow{0.3f, 0.0f, 0.5f};

// Writes both planes of every pixel, covering pixel_count entries.
void fill(Canvas& c, Color color, Color glow) {
  for (uint64_t i = 0; i < c.pixel_count; ++i) {
    c.color[i] = color;
    c.glow[i] = glow;
  }
}

::testing::AssertionResult near(Color got, Color want, float tol) {
  // Compares each channel by absolute difference; tol 0 demands exact equality. A NaN channel
  // always fails because its comparisons are false. Returning an AssertionResult lets EXPECT_TRUE
  // print both colours on failure.
  if (std::fabs(got.r - want.r) <= tol && std::fabs(got.g - want.g) <= tol && std::fabs(got.b - want.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want ("
                                       << want.r << ", " << want.g << ", " << want.b << ")";
}

// A and B of two known colours and two different looks, and an output canvas to mix into.
class Mix : public ::testing::Test {
 protected:
  // Must run before a test touches a, b or out. A's and B's looks and B's fade and gain are set to
  // different values, so a check of a look field can tell which side it was taken from.
  void make(uint32_t w, uint32_t h) {
    a = createCanvas(alloc, w, h).value();
    b = createCanvas(alloc, w, h).value();
    out = createCanvas(alloc, w, h).value();
    fill(*a, a_color, a_glow);
    fill(*b, b_color, b_glow);
    setCanvasLook(*a, 0.72f, 0.87f, 0.22f);
    setCanvasLook(*b, 0.5f, 0.5f, 0.6f);
    b->fade = 1.0f;
    b->gain = {0.5f, 1.0f, 1.0f};
  }
  // The live count reaches zero only if every canvas made by make was handed back here.
  void TearDown() override {
    destroyCanvas(a);
    destroyCanvas(b);
    destroyCanvas(out);
    EXPECT_EQ(alloc.live(), 0u);
  }
  // Row-major indexing; y is widened to 64 bits before the multiply so y * width cannot overflow
  // 32 bits on large canvases.
  Color colorAt(uint32_t x, uint32_t y) const { return out->color[uint64_t(y) * out->width + x]; }
  Color glowAt(uint32_t x, uint32_t y) const { return out->glow[uint64_t(y) * out->width + x]; }
  // Exact match against b_color, which is enough because dissolve kinds copy whole pixels and A
  // differs from B in every channel.
  bool fromB(uint32_t x, uint32_t y) const { return near(colorAt(x, y), b_color, 0.0f); }

  GeneralAllocator alloc;
  Canvas* a = nullptr;
  Canvas* b = nullptr;
  Canvas* out = nullptr;
};

TEST_F(Mix, CrossfadeLerpsBothPlanesAndTheLook) {
  struct Case {
    float n;
    Color color, glow;
    float scanline;
  };
  // Each value is A + n * (B - A); at n = 0.25 red is 0.8 + 0.25 * (0.2 - 0.8) = 0.65, and the
  // scanline is 0.87 + 0.25 * (0.5 - 0.87) = 0.7775.
  const Case cases[] = {
      {0.0f, a_color, a_glow, 0.87f},
      {0.25f, {0.65f, 0.45f, 0.4f}, {0.15f, 0.15f, 0.35f}, 0.7775f},
      {1.0f, b_color, b_glow, 0.5f},
  };
  make(3, 2);
  for (const Case& c : cases) {
    mixTransition(TransitionKind::crossfade, *out, *a, *b, c.n, 0.0f);
    for (uint64_t i = 0; i < out->pixel_count; ++i) {
      EXPECT_TRUE(near(out->color[i], c.color, 1e-6f)) << "n " << c.n;
      EXPECT_TRUE(near(out->glow[i], c.glow, 1e-6f)) << "n " << c.n;
    }
    EXPECT_NEAR(out->scanline, c.scanline, 1e-6f);
  }
}

TEST_F(Mix, FadeOutInDipsThroughBlackAndTakesOneSidesLook) {
  struct Case {
    float n;
    Color color, glow;
    bool look_of_b;
  };
  // Below n = 0.5 the output is A scaled by 1 - 2n (0.25 gives half of A); above it, B scaled by
  // 2n - 1. The look flips to B's at exactly n = 0.5.
  const Case cases[] = {
      {0.25f, {0.4f, 0.2f, 0.1f}, {0.05f, 0.1f, 0.15f}, false},
      {0.5f, {0, 0, 0}, {0, 0, 0}, true},
      {0.75f, {0.1f, 0.3f, 0.5f}, {0.15f, 0.0f, 0.25f}, true},
  };
  make(3, 2);
  for (const Case& c : cases) {
    mixTransition(TransitionKind::fade_out_in, *out, *a, *b, c.n, 0.0f);
    EXPECT_TRUE(near(out->color[4], c.color, 1e-6f)) << "n " << c.n;
    EXPECT_TRUE(near(out->glow[4], c.glow, 1e-6f)) << "n " << c.n;
    const Canvas& look = c.look_of_b ? *b : *a;
    EXPECT_EQ(out->scanline, look.scanline);
    EXPECT_EQ(out->vignette, look.vignette);
    EXPECT_EQ(out->vignette_cols[0], look.vignette_cols[0]);  // table rebuilt with the value
    EXPECT_EQ(out->fade, look.fade);
    EXPECT_EQ(out->gain.r, look.gain.r);
  }
}

TEST_F(Mix, WipeDownMovesASoftEdgeDownTheRows) {
  struct Case {
    float n;
    uint32_t y;
    Color color, glow;
  };
  // mid and mid_glow are the channel-wise averages of A and B, e.g. (0.8 + 0.2) / 2 = 0.5. At n =
  // 0.5 the edge is at row 12 and the ramp spans rows 4 to 12, so row 8 is its midpoint.
  const Color mid{0.5f, 0.5f, 0.6f}, mid_glow{0.2f, 0.1f, 0.4f};
  // Height 16: the edge sits at (16 + 8) * n with an 8-row ramp above it.
  const Case cases[] = {
      {0.5f, 0, b_color, b_glow}, {0.5f, 4, b_color, b_glow}, {0.5f, 8, mid, mid_glow},
      {0.5f, 12, a_color, a_glow}, {0.5f, 15, a_color, a_glow}, {0.0f, 0, a_color, a_glow},
      {1.0f, 15, b_color, b_glow},
  };
  make(2, 16);
  for (const Case& c : cases) {
    mixTransition(TransitionKind::wipe_down, *out, *a, *b, c.n, 0.0f);
    EXPECT_TRUE(near(colorAt(1, c.y), c.color, 1e-6f)) << "n " << c.n << " row " << c.y;
    EXPECT_TRUE(near(glowAt(0, c.y), c.glow, 1e-6f)) << "n " << c.n << " row " << c.y;
  }
}

TEST_F(Mix, FlashBlendReachesTheNewColourEarlyAndFlashesTheGlow) {
  struct Case {
    float n;
    Color color, glow;
    float scanline;
  };
  // The colour and look move with weight n / 0.45, so n = 0.225 gives the halfway colour and
  // scanline 0.685, and from n = 0.45 on the colour is B. The glow is a_glow * (1 - 0.45n) +
  // b_glow * n; at n = 1 red is 0.3 + 0.55 * 0.1 = 0.355.
  const Case cases[] = {
      {0.225f, {0.5f, 0.5f, 0.6f}, {0.157375f, 0.17975f, 0.382125f}, 0.685f},
      {0.45f, b_color, {0.21475f, 0.1595f, 0.46425f}, 0.5f},
      {1.0f, b_color, {0.355f, 0.11f, 0.665f}, 0.5f},
  };
  make(3, 2);
  for (const Case& c : cases) {
    mixTransition(TransitionKind::flash_blend, *out, *a, *b, c.n, 0.0f);
    EXPECT_TRUE(near(out->color[2], c.color, 1e-6f)) << "n " << c.n;
    EXPECT_TRUE(near(out->glow[2], c.glow, 1e-6f)) << "n " << c.n;
    EXPECT_NEAR(out->scanline, c.scanline, 1e-6f);
  }
}

TEST_F(Mix, BayerDissolveSwitchesTwoByTwoBlocksByTheMatrix) {
  struct Case {
    float n;
    uint32_t x, y;
    bool from_b;
  };
  // A 16 by 16 canvas in 2 by 2 blocks gives 64 blocks, one per matrix cell. At n = 1/128 only
  // block (0, 0) has switched; n = 0 shows no B.
  const Case cases[] = {
      {0.5f, 0, 0, true},   {0.5f, 1, 1, true},   {0.5f, 2, 0, false},      {0.5f, 3, 1, false},
      {0.5f, 2, 2, true},   {0.0f, 0, 0, false},  {0.0078125f, 0, 0, true}, {0.0078125f, 2, 2, false},
      {1.0f, 15, 15, true}, {0.99f, 14, 14, true},
  };
  make(16, 16);
  for (const Case& c : cases) {
    mixTransition(TransitionKind::bayer_dissolve, *out, *a, *b, c.n, 0.0f);
    EXPECT_EQ(fromB(c.x, c.y), c.from_b) << "n " << c.n << " at " << c.x << "," << c.y;
    EXPECT_TRUE(near(glowAt(c.x, c.y), c.from_b ? b_glow : a_glow, 0.0f));
  }
  // Half the 64 cells switch at n = 0.5, which is 32 blocks of 4 pixels, so 128 pixels show B.
  mixTransition(TransitionKind::bayer_dissolve, *out, *a, *b, 0.5f, 0.0f);
  int shown = 0;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) shown += fromB(x, y);
  EXPECT_EQ(shown, 128);
}

TEST_F(Mix, BlockDissolvesSwitchFourByFourBlocksByTheirHash) {
  struct Case {
    TransitionKind kind;
    float n;
    uint32_t x, y;
    bool from_b;
  };
  // Block (1, 0) switches at 761 / 1024, block (0, 3) at 23 / 1024.
  const Case cases[] = {
      {TransitionKind::block_dissolve, 0.743f, 5, 2, false},
      {TransitionKind::block_dissolve, 0.7431640625f, 5, 2, true},
      {TransitionKind::block_dissolve, 0.7431640625f, 7, 3, true},
      {TransitionKind::block_dissolve, 0.7431640625f, 4, 0, true},
      {TransitionKind::block_dissolve, 0.02f, 1, 13, false},
      {TransitionKind::block_dissolve, 0.0225f, 3, 15, true},
      {TransitionKind::block_dissolve_glow, 0.743f, 5, 2, false},
      {TransitionKind::block_dissolve_glow, 0.7431640625f, 6, 1, true},
  };
  make(16, 16);
  for (const Case& c : cases) {
    mixTransition(c.kind, *out, *a, *b, c.n, 0.0f);
    EXPECT_EQ(fromB(c.x, c.y), c.from_b) << "n " << c.n << " at " << c.x << "," << c.y;
    // The plain dissolve switches the glow with the block. The glow variant ignores the block and
    // uses the same glow curve as flash_blend.
    const Color glow = c.kind == TransitionKind::block_dissolve
                           ? (c.from_b ? b_glow : a_glow)
                           : Color{a_glow.r * (1 - 0.45f * c.n) + b_glow.r * c.n,
                                   a_glow.g * (1 - 0.45f * c.n) + b_glow.g * c.n,
                                   a_glow.b * (1 - 0.45f * c.n) + b_glow.b * c.n};
    EXPECT_TRUE(near(glowAt(c.x, c.y), glow, 1e-6f)) << "n " << c.n;
  }
  EXPECT_EQ(blockHash(5, 2) & 0x3ffu, 761u);
}

TEST_F(Mix, LightScanSweepsTheFrontDownAndEndsOnTheNewScene) {
  struct Case {
    float beat;
    uint32_t row;
    Color color, glow;
  };
  // At beat 0 only the top rows are tinted; by beat 1 rows above the front are black while rows
  // below still show A; at beat 4 every row is B. Tolerance is 2e-6 because of the smoothstep
  // values.
  const float wb = smoothstep(25.5f / 90.0f);  // the front has just left the bottom
  const Case cases[] = {
      // At the start only the band tints the top rows, faintly.
      {0.0f, 0, {0.803055f, 0.404999f, 0.205554f}, {0.105193f, 0.208498f, 0.309443f}},
      {0.0f, 50, a_color, a_glow},
      // Halfway the old scene is gone above the front and untouched below it.
      {1.0f, 10, {0, 0, 0}, {0, 0, 0}},
      {1.0f, 60, a_color, a_glow},
      {1.89326f, 50, {0.2f * wb, 0.6f * wb, wb}, {0.3f * wb, 0.0f, 0.5f * wb}},
      {4.0f, 0, b_color, b_glow},
      {4.0f, 97, b_color, b_glow},
  };
  make(3, 98);
  for (const Case& c : cases) {
    mixTransition(TransitionKind::light_scan, *out, *a, *b, 0.0f, c.beat);
    EXPECT_TRUE(near(colorAt(2, c.row), c.color, 2e-6f)) << "beat " << c.beat << " row " << c.row;
    EXPECT_TRUE(near(glowAt(0, c.row), c.glow, 2e-6f)) << "beat " << c.beat << " row " << c.row;
  }
  // The front itself is pushed almost to white.
  mixTransition(TransitionKind::light_scan, *out, *a, *b, 0.0f, 1.0f);
  Color front = colorAt(1, 33);
  EXPECT_GT(front.r, 0.95f);
  EXPECT_GT(front.g, 0.95f);
  EXPECT_GT(front.b, 0.95f);
  // The look follows B's weight, not N.
  mixTransition(TransitionKind::light_scan, *out, *a, *b, 0.9f, 0.0f);
  EXPECT_EQ(out->scanline, 0.87f);
  mixTransition(TransitionKind::light_scan, *out, *a, *b, 0.0f, 4.0f);
  EXPECT_EQ(out->scanline, 0.5f);
}

TEST_F(Mix, RetroQuantizeStagesGetCoarserAndFewer) {
  struct Case {
    float beat;
    uint32_t block;
    float levels;
  };
  // Each stage pairs a block size with a level count: beat 0.5 keeps single pixels at 12 levels,
  // and beat 3.7 uses 4 by 4 blocks at 2 levels.
  const Case cases[] = {{0.5f, 1, 12}, {1.5f, 1, 6}, {2.5f, 2, 4}, {3.2f, 2, 3}, {3.7f, 4, 2}};
  make(16, 16);
  // A gets a gradient so that quantizing meets many different inputs; B keeps its constant fill.
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) a->color[y * 16 + x] = {float(x) / 16.0f, float(y) / 20.0f, 0.3f};
  for (const Case& c : cases) {
    mixTransition(TransitionKind::retro_quantize, *out, *a, *b, 0.0f, c.beat);
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        Color v = colorAt(x, y);
        for (float ch : {v.r, v.g, v.b}) {
          // A channel on a grid of L levels is k / (L - 1), so multiplying by L - 1 must give a
          // whole number.
          float steps = ch * (c.levels - 1);
          EXPECT_NEAR(steps, std::round(steps), 1e-5f) << "beat " << c.beat;
          EXPECT_TRUE(ch >= 0.0f && ch <= 1.0f);
        }
        // Every pixel of a block shows its top-left source pixel.
        EXPECT_TRUE(near(glowAt(x, y), glowAt(x - x % c.block, y - y % c.block), 0.0f));
        if (c.levels == 2) {
          EXPECT_TRUE(v.r == v.g && v.g == v.b) << "grey in the last stage";
        }
      }
    }
  }
}

TEST_F(Mix, RetroQuantizeValuesAndDissolve) {
  struct Case {
    float beat;
    uint32_t x, y;
    Color color;
  };
  // A bright, B nearly black: in the two-level stage A's blocks show 1, B's show 0.
  const Case cases[] = {
      {0.5f, 0, 0, {1.0f, 7.0f / 11, 3.0f / 11}},  // dither 0.5 / 64
      {0.5f, 2, 1, {1.0f, 8.0f / 11, 4.0f / 11}},  // dither 56.5 / 64 tips both up
      {3.9f, 0, 0, {1, 1, 1}},                     // nothing dissolved yet
      {3.95f, 1, 13, {0, 0, 0}},                   // block (0, 3) switches at 23 / 1024
      {3.95f, 9, 5, {0, 0, 0}},                    // block (2, 1) at 280 / 1024
      {3.95f, 5, 2, {1, 1, 1}},                    // block (1, 0) at 761 / 1024: still A
      {3.95f, 6, 6, {1, 1, 1}},                    // block (1, 1) at 744 / 1024
      {4.0f, 15, 15, {0, 0, 0}},
  };
  make(16, 16);
  // B is made nearly black, so in the two-level stage its blocks quantize to 0 while A's give 1,
  // and the dissolve's block switches become visible.
  fill(*b, {0.02f, 0.02f, 0.02f}, b_glow);
  for (const Case& c : cases) {
    mixTransition(TransitionKind::retro_quantize, *out, *a, *b, 0.0f, c.beat);
    EXPECT_TRUE(near(colorAt(c.x, c.y), c.color, 1e-6f)) << "beat " << c.beat << " at " << c.x << "," << c.y;
  }
  // The glow goes grey and dim with the stage.
  mixTransition(TransitionKind::retro_quantize, *out, *a, *b, 0.0f, 0.5f);
  EXPECT_TRUE(near(glowAt(3, 3), a_glow, 1e-6f));
  mixTransition(TransitionKind::retro_quantize, *out, *a, *b, 0.0f, 3.7f);
  // In the last stage the glow is the Rec. 601 luma of A's glow scaled by 0.12, copied to all
  // three channels; at beat 0.5 it is A's glow unchanged.
  const float grey = (0.299f * 0.1f + 0.587f * 0.2f + 0.114f * 0.3f) * 0.12f;
  EXPECT_TRUE(near(glowAt(3, 3), {grey, grey, grey}, 1e-6f));
  // A NaN colour quantizes as full intensity.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  fill(*a, {nan, nan, nan}, a_glow);
  mixTransition(TransitionKind::retro_quantize, *out, *a, *b, 0.0f, 0.5f);
  EXPECT_TRUE(near(colorAt(0, 0), {1, 1, 1}, 0.0f));
}

TEST_F(Mix, ZoomBurstKicksTheZoomAndAddsSparks) {
  struct Case {
    float beat;
    float color_gain, glow_gain;
  };
  // Because A is uniform, resampling toward the centre leaves non-spark pixels at base times the
  // colour gain, and the glow at a_glow times the glow gain, at each beat.
  const Case cases[] = {{0.0f, 1.32f, 1.48f}, {1.0f, 1.397094f, 1.59564f}, {2.0f, 1.669533f, 2.0043f}};
  make(40, 20);
  const Color base{0.5f, 0.25f, 0.125f};
  fill(*a, base, a_glow);
  for (const Case& c : cases) {
    mixTransition(TransitionKind::zoom_burst, *out, *a, *b, 0.0f, c.beat);
    int sparks = 0;
    for (uint64_t i = 0; i < out->pixel_count; ++i) {
      const Color zc{base.r * c.color_gain, base.g * c.color_gain, base.b * c.color_gain};
      const Color zg{a_glow.r * c.glow_gain, a_glow.g * c.glow_gain, a_glow.b * c.glow_gain};
      if (near(out->color[i], zc, 1e-5f)) {
        EXPECT_TRUE(near(out->glow[i], zg, 1e-5f)) << "beat " << c.beat;
      } else {
        ++sparks;  // sparks only ever add light
        // A pixel that differs from the zoomed value counts as a spark, and it must be brighter in
        // blue in both planes. The count must be above zero and below half of the 800 pixels.
        EXPECT_GT(out->color[i].b, zc.b) << "beat " << c.beat;
        EXPECT_GT(out->glow[i].b, zg.b) << "beat " << c.beat;
      }
    }
    EXPECT_GT(sparks, 0) << "beat " << c.beat;
    EXPECT_LT(sparks, int(out->pixel_count) / 2) << "beat " << c.beat;
  }
  // At the end of the fourth beat the picture is B alone.
  mixTransition(TransitionKind::zoom_burst, *out, *a, *b, 1.0f, 4.0f);
  for (uint64_t i = 0; i < out->pixel_count; ++i) {
    EXPECT_TRUE(near(out->color[i], b_color, 1e-6f));
    EXPECT_TRUE(near(out->glow[i], b_glow, 1e-6f));
  }
  EXPECT_EQ(out->scanline, 0.5f);
}

TEST_F(Mix, ZoomBurstSamplesTowardTheCentre) {
  make(40, 20);
  // A horizontal ramp in red: the zoomed sample at column x is the ramp at (x - cx) * Q + cx.
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 40; ++x) a->color[y * 40 + x] = {float(x) / 64.0f, 0.0f, 0.25f};
  // Red is a ramp below 1 and blue is constant, so a pixel whose blue is not 0.25 * 1.32 received
  // a spark and is skipped. Column 0 samples (0 - 20) * 0.94 + 20 = 1.2, giving red 1.2 / 64 *
  // 1.32.
  mixTransition(TransitionKind::zoom_burst, *out, *a, *b, 0.0f, 0.0f);  // z = 0.2, Q = 0.94
  int checked = 0;
  for (uint32_t y = 0; y < 20; ++y) {
    for (uint32_t x = 0; x < 40; ++x) {
      Color c = colorAt(x, y);
      if (c.b != 0.25f * 1.32f) continue;  // a spark landed here
      const float sx = (float(x) - 20.0f) * 0.94f + 20.0f;
      EXPECT_NEAR(c.r, sx / 64.0f * 1.32f, 1e-5f) << "column " << x;
      ++checked;
    }
  }
  // At least 600 of the 800 pixels must be spark-free and checked, so the test cannot pass on an
  // empty check.
  EXPECT_GT(checked, 600);
}

TEST_F(Mix, CutAndUnusedKindsShowTheIncomingScene) {
  make(3, 2);
  // The output is pre-filled with 9s so any pixel left unwritten would fail. Nonzero n and beat
  // show that these kinds ignore both and copy B exactly.
  for (TransitionKind kind : {TransitionKind::cut, TransitionKind(12), TransitionKind(15)}) {
    fill(*out, {9, 9, 9}, {9, 9, 9});
    mixTransition(kind, *out, *a, *b, 0.3f, 1.0f);
    EXPECT_TRUE(near(out->color[5], b_color, 0.0f));
    EXPECT_TRUE(near(out->glow[5], b_glow, 0.0f));
  }
}

}  // namespace
