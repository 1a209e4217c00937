/*
 * Tests the canvas: the values createCanvas starts with and how it fails, and how presentCanvas
 * turns the float colour and glow planes into 8-bit surface pixels shaped by swap, fade, gain,
 * scanline and vignette. The fixture destroys every canvas it made and checks that the allocator
 * holds no live block. beginCanvasFrame is checked to blur glow with a 1-2-1 kernel, then scale it
 * by glow_decay and clear the mask. setCanvasLook, copyCanvas and lerpCanvasLook are checked for
 * which fields they change and when the vignette tables are rebuilt.
 */
#include "engine/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/failing_allocator.h"

namespace {

// A Canvas made and freed around each test, with its allocator checked for leaks.
class CanvasTest : public testing::Test {
 protected:
  // Records each canvas for TearDown. made has four slots, so a test keeps at most four alive at
  // once, and per-case tests free theirs and give back the slot.
  Canvas* make(uint32_t w, uint32_t h) {
    Result<Canvas*> r = createCanvas(alloc, w, h);
    EXPECT_TRUE(r.ok());
    made[used++] = r.value();
    return r.value();
  }
  // Destroys every recorded canvas, then a live() of 0 shows that each block createCanvas took was
  // returned.
  void TearDown() override {
    for (int i = 0; i < used; ++i) destroyCanvas(made[i]);
    EXPECT_EQ(alloc.live(), 0u);
  }
  // A look under which every pixel presents with factor 1.
  static void flat(Canvas& c) { setCanvasLook(c, c.glow_decay, 1.0f, 0.0f); }
  // The row index is widened to 64 bits before the multiply, so y × width cannot wrap in 32 bits.
  static Rgb8 pixel(const Canvas& c, uint32_t x, uint32_t y) { return c.surface->rgb[uint64_t(y) * c.width + x]; }

  GeneralAllocator alloc;
  Canvas* made[4] = {};
  int used = 0;
};

TEST_F(CanvasTest, NewCanvasHoldsItsStartValues) {
  Canvas& c = *make(3, 2);
  EXPECT_EQ(c.allocator, &alloc);
  EXPECT_EQ(c.pixel_count, 6u);
  for (uint64_t i = 0; i < 6; ++i) {
    EXPECT_EQ(c.color[i].r + c.color[i].g + c.color[i].b, 0.0f);
    EXPECT_EQ(c.glow[i].r + c.glow[i].g + c.glow[i].b, 0.0f);
    EXPECT_EQ(c.mask[i], 0);
    EXPECT_EQ(c.surface->rgb[i], (Rgb8{0, 0, 0}));
    EXPECT_EQ(c.surface->opacity[i], 255);
  }
  EXPECT_EQ(c.surface->width, 3u);
  EXPECT_EQ(c.surface->height, 2u);
  EXPECT_EQ(c.swap_rb, 0.0f);
  EXPECT_EQ(c.fade, 0.0f);
  EXPECT_EQ(c.fade_color.r + c.fade_color.g + c.fade_color.b, 3.0f);
  EXPECT_EQ(c.gain.r + c.gain.g + c.gain.b, 3.0f);
  EXPECT_EQ(c.glow_decay, 0.72f);
  EXPECT_EQ(c.scanline, 0.87f);
  EXPECT_EQ(c.vignette, 0.22f);
  EXPECT_TRUE(c.glow_blur);
  // Edges 1 - k, centre 1.
  EXPECT_FLOAT_EQ(c.vignette_cols[0], 0.78f);
  EXPECT_EQ(c.vignette_cols[1], 1.0f);
  EXPECT_FLOAT_EQ(c.vignette_cols[2], 0.78f);
  EXPECT_FLOAT_EQ(c.vignette_rows[0], 0.78f);
  EXPECT_FLOAT_EQ(c.vignette_rows[1], 0.78f);
  // Exact equality: the edge holds the very float 1 − 0.22, not a rounded constant.
  EXPECT_EQ(c.vignette_cols[0], 1.0f - 0.22f);
}

TEST_F(CanvasTest, OnePixelSideGetsFullVignette) {
  Canvas& c = *make(1, 3);
  EXPECT_EQ(c.vignette_cols[0], 1.0f);
  EXPECT_EQ(c.vignette_rows[1], 1.0f);
  Canvas& d = *make(4, 1);
  EXPECT_EQ(d.vignette_rows[0], 1.0f);
  d.glow[0] = {2.0f, 2.0f, 2.0f};
  presentCanvas(d);
  // The glow of 2 counts as full. Times the column edge 0.78 and a row factor of 1, that gives
  // 198.9, truncated to 198.
  EXPECT_EQ(pixel(d, 0, 0), (Rgb8{198, 198, 198}));  // column vignette only, never NaN
}

TEST_F(CanvasTest, ImpossibleSizeIsOutOfMemory) {
  // About 2^64 pixels cannot be allocated, and the failure comes back as OutOfMemory.
  Result<Canvas*> r = createCanvas(alloc, 0xFFFFFFFFu, 0xFFFFFFFFu);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), Error::OutOfMemory);
}

TEST_F(CanvasTest, PresentAppliesVignetteScanlineAndMask) {
  Canvas& c = *make(5, 3);
  for (uint64_t i = 0; i < c.pixel_count; ++i) c.glow[i] = {2.0f, 2.0f, 2.0f};
  presentCanvas(c);
  // Rows 0 and 2 are edge rows without scanline: 255 × 0.78 = 198.9 → 198. Row 1 is the centre row
  // with scanline 0.87: 221.85 → 221.
  EXPECT_EQ(pixel(c, 2, 0), (Rgb8{198, 198, 198}));
  EXPECT_EQ(pixel(c, 2, 1), (Rgb8{221, 221, 221}));
  EXPECT_EQ(pixel(c, 2, 2), (Rgb8{198, 198, 198}));
  // A nonzero mask drops the scanline for that pixel only, so the centre reaches 1 × 1 × 255.
  c.mask[1 * 5 + 2] = 1;
  presentCanvas(c);
  EXPECT_EQ(pixel(c, 2, 1), (Rgb8{255, 255, 255}));
  EXPECT_EQ(pixel(c, 1, 1), (Rgb8{218, 218, 218}));  // its neighbour keeps the scanline
  for (uint64_t i = 0; i < c.pixel_count; ++i) EXPECT_EQ(c.surface->opacity[i], 255);
}

TEST_F(CanvasTest, PresentClampsAndTakesNanAsFull) {
  Canvas& c = *make(4, 1);
  flat(c);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  c.color[0] = {nan, 0.5f, -3.0f};
  c.color[1] = {0.25f, 0.75f, 1.0f};
  c.glow[1] = {0.25f, 0.5f, 0.0f};
  c.surface->glyphs[1] = 'g';
  presentCanvas(c);
  // A red of NaN counts as full, green 0.5 × 255 = 127.5 truncates to 127, and blue −3 clamps to
  // 0.
  EXPECT_EQ(pixel(c, 0, 0), (Rgb8{255, 127, 0}));
  // Colour and glow are summed before clamping: red 0.5, green 1.25 → 1, blue 1.
  EXPECT_EQ(pixel(c, 1, 0), (Rgb8{127, 255, 255}));
  EXPECT_EQ(c.surface->glyphs[1], uint32_t('g'));  // glyphs are not touched
}

TEST_F(CanvasTest, SwapFadeAndGainThresholds) {
  struct Case {
    float swap_rb, fade;
    Color fade_color, gain;
    Rgb8 want;
  };
  const Color white{1, 1, 1};
  // Swap and fade blend toward their targets by their amounts, but a swap of 0.001 or a fade of
  // 0.005 leaves the pixel unchanged. For example, fade 0.5 toward blue from (1, 0.5, 0) gives
  // (0.5, 0.25, 0.5), that is 127, 63, 127.
  const Case cases[] = {
      {1.0f, 0.0f, white, white, {0, 127, 255}},
      {0.001f, 0.0f, white, white, {255, 127, 0}},
      {0.5f, 0.0f, white, white, {127, 127, 127}},
      {0.0f, 1.0f, {1, 0, 0}, white, {255, 0, 0}},
      {0.0f, 0.005f, {1, 0, 0}, white, {255, 127, 0}},
      {0.0f, 0.5f, {0, 0, 1}, white, {127, 63, 127}},
      {0.0f, 0.0f, white, {0.5f, 2.0f, 4.0f}, {127, 255, 0}},
      {1.0f, 1.0f, {0, 1, 0}, {1, 0.5f, 1}, {0, 127, 0}},  // fade after swap, gain last
  };
  for (const Case& k : cases) {
    Canvas& c = *make(1, 1);
    flat(c);
    c.color[0] = {1.0f, 0.5f, 0.0f};
    c.swap_rb = k.swap_rb;
    c.fade = k.fade;
    c.fade_color = k.fade_color;
    c.gain = k.gain;
    presentCanvas(c);
    EXPECT_EQ(pixel(c, 0, 0), k.want) << k.swap_rb << " " << k.fade;
    // Each case frees its canvas and gives back its slot. Without this, eight cases would overrun
    // made's four slots and TearDown would free them twice.
    destroyCanvas(&c);
    --used;
  }
}

TEST_F(CanvasTest, GlowBlurKernelInTheMiddle) {
  Canvas& c = *make(5, 5);
  // A decay of 1 leaves only the blur to see, and the mask mark checks that beginCanvasFrame
  // clears it.
  c.glow_decay = 1.0f;
  c.glow[2 * 5 + 2] = {1.0f, 1.0f, 1.0f};
  c.mask[7] = 9;
  beginCanvasFrame(c);
  const float k[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
      float want = near ? k[y - 1][x - 1] / 16.0f : 0.0f;
      // Exact equality holds because 1/16, 2/16 and 4/16 are exact in binary floating point.
      EXPECT_EQ(c.glowAt(x, y).r, want) << x << "," << y;
      EXPECT_EQ(c.glowAt(x, y).b, want) << x << "," << y;
    }
  }
  for (uint64_t i = 0; i < c.pixel_count; ++i) EXPECT_EQ(c.mask[i], 0);
}

TEST_F(CanvasTest, GlowBlurLosesLightAtTheCorner) {
  Canvas& c = *make(4, 3);
  c.glow_decay = 1.0f;
  c.glow[0] = {1.0f, 0.0f, 0.0f};
  beginCanvasFrame(c);
  // Kernel weights that fall outside the canvas are lost. The corner keeps only the 2×2 quarter of
  // the kernel, 4 + 2 + 2 + 1 = 9 sixteenths.
  EXPECT_EQ(c.glowAt(0, 0).r, 4.0f / 16);
  EXPECT_EQ(c.glowAt(1, 0).r, 2.0f / 16);
  EXPECT_EQ(c.glowAt(0, 1).r, 2.0f / 16);
  EXPECT_EQ(c.glowAt(1, 1).r, 1.0f / 16);
  float total = 0.0f;
  for (uint64_t i = 0; i < c.pixel_count; ++i) total += c.glow[i].r;
  EXPECT_EQ(total, 9.0f / 16);
}

TEST_F(CanvasTest, GlowBlurThenDecay) {
  Canvas& c = *make(3, 3);
  c.glow_decay = 0.5f;
  c.glow[4] = {1.0f, 2.0f, 4.0f};
  beginCanvasFrame(c);
  // Blur comes before decay: the centre keeps 4/16 of 1, halved to 0.125. Blue 4 at corner 0 gets
  // 1/16 × 4 × 0.5 = 0.125.
  EXPECT_EQ(c.glow[4].r, 0.125f);
  EXPECT_EQ(c.glow[4].g, 0.25f);
  EXPECT_EQ(c.glow[0].b, 0.125f);
}

TEST_F(CanvasTest, WithoutBlurGlowOnlyDecays) {
  Canvas& c = *make(4, 3);
  c.glow_blur = false;
  for (uint64_t i = 0; i < c.pixel_count; ++i) c.glow[i] = {0.1f * float(i), 1.7f, -0.3f};
  beginCanvasFrame(c);
  for (uint64_t i = 0; i < c.pixel_count; ++i) {
    // With blur off, each component, negative ones included, is only multiplied by the default
    // decay of 0.72.
    EXPECT_EQ(c.glow[i].r, (0.1f * float(i)) * 0.72f);
    EXPECT_EQ(c.glow[i].g, 1.7f * 0.72f);
    EXPECT_EQ(c.glow[i].b, -0.3f * 0.72f);
  }
}

TEST_F(CanvasTest, FadeCanvasRow) {
  struct Case {
    int32_t row;
    float amount;
    float want;  // what row 1 becomes, from 0.8
  };
  // An amount near 1 clears the row, and 0.5 halves it. Amounts of 0 or below, and rows outside
  // 0..2, change nothing. Both colour and glow fade.
  const Case cases[] = {{1, 0.9995f, 0.0f}, {1, 1.0f, 0.0f}, {1, 0.5f, 0.4f}, {1, 0.0f, 0.8f},
                        {1, -1.0f, 0.8f},   {-1, 1.0f, 0.8f}, {3, 1.0f, 0.8f}, {1, 0.25f, 0.8f * 0.75f}};
  for (const Case& k : cases) {
    Canvas& c = *make(2, 3);
    for (uint64_t i = 0; i < c.pixel_count; ++i) c.color[i] = c.glow[i] = {0.8f, 0.8f, 0.8f};
    fadeCanvasRow(c, k.row, k.amount);
    for (uint32_t y = 0; y < 3; ++y) {
      float want = y == 1 ? k.want : 0.8f;
      for (uint32_t x = 0; x < 2; ++x) {
        EXPECT_EQ(c.at(x, y).g, want) << k.row << " " << k.amount;
        EXPECT_EQ(c.glowAt(x, y).b, want) << k.row << " " << k.amount;
      }
    }
    destroyCanvas(&c);
    --used;
  }
}

TEST_F(CanvasTest, SetCanvasLookRebuildsOnlyOnChange) {
  Canvas& c = *make(3, 3);
  c.vignette_cols[0] = 5.0f;  // a marker a rebuild would overwrite
  // 0.22 is already the vignette, so decay and scanline change but the tables are not rebuilt and
  // the marker survives.
  setCanvasLook(c, 0.5f, 0.9f, 0.22f);
  EXPECT_EQ(c.glow_decay, 0.5f);
  EXPECT_EQ(c.scanline, 0.9f);
  EXPECT_EQ(c.vignette_cols[0], 5.0f);
  // A new vignette rebuilds both tables: edges 1 − 0.5, centre 1.
  setCanvasLook(c, 0.5f, 0.9f, 0.5f);
  EXPECT_EQ(c.vignette, 0.5f);
  EXPECT_EQ(c.vignette_cols[0], 0.5f);
  EXPECT_EQ(c.vignette_rows[2], 0.5f);
  EXPECT_EQ(c.vignette_cols[1], 1.0f);
  // NaN is never equal to itself: it always rebuilds.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  setCanvasLook(c, 0.5f, 0.9f, nan);
  EXPECT_TRUE(std::isnan(c.vignette_cols[0]));
  setCanvasLook(c, 0.5f, 0.9f, 0.0f);
  EXPECT_EQ(c.vignette_cols[0], 1.0f);
}

TEST_F(CanvasTest, CopyCanvasMovesPlanesAndLookOnly) {
  Canvas& src = *make(2, 2);
  Canvas& dst = *make(2, 2);
  for (uint64_t i = 0; i < 4; ++i) {
    src.color[i] = {float(i), 0.5f, 0.25f};
    src.glow[i] = {0.1f, float(i), 0.3f};
    src.mask[i] = uint8_t(i);
    src.scratch[i] = {7.0f, 7.0f, 7.0f};
  }
  src.swap_rb = 0.4f;
  src.fade = 0.3f;
  src.fade_color = {0.1f, 0.2f, 0.3f};
  src.gain = {0.9f, 0.8f, 0.7f};
  src.scanline = 0.5f;
  setCanvasLook(src, 0.1f, 0.5f, 0.6f);
  src.glow_blur = false;
  // The colour, glow and mask planes and the look, vignette tables included, are copied. scratch,
  // glow_decay and glow_blur keep dst's own values.
  copyCanvas(dst, src);
  for (uint64_t i = 0; i < 4; ++i) {
    EXPECT_EQ(dst.color[i].r, float(i));
    EXPECT_EQ(dst.glow[i].g, float(i));
    EXPECT_EQ(dst.mask[i], uint8_t(i));
    EXPECT_EQ(dst.scratch[i].r, 0.0f);
  }
  EXPECT_EQ(dst.swap_rb, 0.4f);
  EXPECT_EQ(dst.fade, 0.3f);
  EXPECT_EQ(dst.fade_color.b, 0.3f);
  EXPECT_EQ(dst.gain.g, 0.8f);
  EXPECT_EQ(dst.scanline, 0.5f);
  EXPECT_EQ(dst.vignette, 0.6f);
  EXPECT_EQ(dst.vignette_cols[0], src.vignette_cols[0]);
  EXPECT_EQ(dst.glow_decay, 0.72f);
  EXPECT_TRUE(dst.glow_blur);
}

TEST_F(CanvasTest, LerpCanvasLook) {
  Canvas& a = *make(3, 1);
  Canvas& b = *make(3, 1);
  Canvas& dst = *make(3, 1);
  setCanvasLook(a, 0.9f, 0.8f, 0.2f);
  setCanvasLook(b, 0.1f, 0.4f, 0.6f);
  a.fade = 0.0f;
  b.fade = 1.0f;
  a.swap_rb = 1.0f;
  b.swap_rb = 0.0f;
  a.fade_color = {0, 0, 0};
  b.fade_color = {1, 0.5f, 0.25f};
  a.gain = {1, 1, 1};
  b.gain = {0, 2, 3};
  dst.color[0] = {0.3f, 0.3f, 0.3f};
  const float t = 0.25f;
  // Each look field becomes a + (b − a) × t. For example, gain.b is 1 + (3 − 1) × 0.25 = 1.5, and
  // the vignette tables are rebuilt from the blended vignette.
  lerpCanvasLook(dst, a, b, t);
  EXPECT_EQ(dst.scanline, 0.8f + (0.4f - 0.8f) * t);
  EXPECT_EQ(dst.vignette, 0.2f + (0.6f - 0.2f) * t);
  EXPECT_EQ(dst.vignette_cols[0], 1.0f - dst.vignette);
  EXPECT_EQ(dst.fade, 0.25f);
  EXPECT_EQ(dst.swap_rb, 0.75f);
  EXPECT_EQ(dst.fade_color.g, 0.125f);
  EXPECT_EQ(dst.gain.b, 1.5f);
  EXPECT_EQ(dst.gain.g, 1.25f);
  EXPECT_EQ(dst.glow_decay, 0.72f);  // not part of the look
  EXPECT_EQ(dst.color[0].r, 0.3f);   // planes untouched
  lerpCanvasLook(dst, a, b, 1.0f);
  EXPECT_EQ(dst.vignette, 0.6f);
  EXPECT_EQ(dst.gain.b, 3.0f);
}

}  // namespace

// Every step of createCanvas (record, planes, vignette tables, its Surface) fails in turn.
TEST(CanvasConstruction, EachFailedAllocationIsUndone) {
  FailingAllocator alloc;
  const int steps = failEachAllocation(
      alloc, [](Allocator& a) { return createCanvas(a, 13, 7); }, [](Canvas* c) { destroyCanvas(c); });
  EXPECT_EQ(steps, 11);  // record, 4 planes, 2 tables, Surface record and its 3 planes
  EXPECT_EQ(alloc.inner.live(), 0u);
}
