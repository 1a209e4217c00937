#include "scenes/common/letter_cards.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scenes/common/letter_band.h"
#include "scenes/opening/love_letter_scroll.h"
#include "tests/support/guarded_canvas.h"

namespace {

// The letter tests' canvas: this colour, no glow.
constexpr Color fill{0.3f, 0.2f, 0.4f};

// Band top row on the canvas for the track at a text clock (the rows drawLetterCard uses).
int32_t bandTop(int32_t h, float clock) {
  const float track = scrollTrackOffset(h, 40, love_letter_style, clock);
  return letterBandRows(h, 40, love_letter_style, track).top;
}

// Key position v recovered from the track on a 98-row canvas: top row = 16 + 47 v.
float keyPosition(float clock) {
  return (scrollTrackOffset(98, 40, love_letter_style, clock) + 43.0f - 21.0f) / 47.0f;
}

TEST(LetterTrack, RestsOnEveryKeyForTheSecondHalfOfItsStep) {
  const auto keys = love_letter_style.keys;
  ASSERT_EQ(keys.size(), 29u);
  const float expected[29] = {1, 1, 1, 1, 1, 0, 0, 0.333f, 0.333f, 0.333f, 0.666f, 0.666f, 1, 1, 0.6f,
                              0.6f, 1, 1, 1, 1, 1, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.5f};
  for (int k = 0; k < 29; ++k) {
    // Two beats into step k the band has arrived at key k + 1 (wrapping) and rests there.
    const int next = (k + 1) % 29;
    EXPECT_NEAR(keyPosition(4.0f * k + 2.0f), expected[next], 1e-5f) << "step " << k;
    EXPECT_NEAR(keyPosition(4.0f * k + 3.5f), expected[next], 1e-5f) << "step " << k;
  }
}

TEST(LetterTrack, EasesOutBetweenKeysAndWraps) {
  EXPECT_NEAR(keyPosition(17.0f), 0.25f, 1e-6f);           // key 4 (1) toward key 5 (0), halfway
  EXPECT_NEAR(keyPosition(113.0f), 0.5f + 0.5f * 0.75f, 1e-6f);  // last key back toward the first
  EXPECT_NEAR(keyPosition(0.0f), 1.0f, 1e-6f);
}

TEST(LetterTrack, BandTopRowsOnTheLiveCanvas) {
  EXPECT_EQ(bandTop(98, 0.0f), 63);   // key 1: bottom of the zone
  EXPECT_EQ(bandTop(98, 16.0f), 63);
  EXPECT_EQ(bandTop(98, 18.0f), 16);  // key 0: top of the zone
  EXPECT_EQ(bandTop(98, 17.0f), 27);  // 16 + 47 * 0.25, truncated
  const BandRows rows = letterBandRows(98, 40, love_letter_style,
                                       scrollTrackOffset(98, 40, love_letter_style, 30.0f));
  EXPECT_EQ(rows.bottom - rows.top, 19);
}

TEST(LetterTrack, WithoutKeysASineOrNothing) {
  EXPECT_EQ(scrollTrackOffset(98, 0, ending_letter_style, 0.0f), 0.0f);
  EXPECT_EQ(scrollTrackOffset(98, 0, ending_letter_style, 37.3f), 0.0f);
  LetterStyle swing = love_letter_style;
  swing.keys = {};
  EXPECT_NEAR(scrollTrackOffset(98, 40, swing, 17.5f / 4.0f), 25.0f, 1e-4f);
  EXPECT_NEAR(scrollTrackOffset(98, 40, swing, 17.5f * 0.75f), -25.0f, 1e-4f);
}

TEST(LetterTrack, BackEaseOvershootsTheKey) {
  const float keys[2] = {0.0f, 1.0f};
  LetterStyle s = love_letter_style;
  s.keys = keys;
  s.overshoot = 1.0f;
  const float lo = scrollTrackOffset(98, 40, s, 0.0f);
  const float hi = scrollTrackOffset(98, 40, s, 2.0f);
  const float mid = scrollTrackOffset(98, 40, s, 1.0f);  // x = 0.5
  EXPECT_NEAR((mid - lo) / (hi - lo), 1.0f + 2.70158f * -0.125f + 1.70158f * 0.25f, 1e-5f);
}

TEST(TitleCard, LargestScaleThatFits) {
  struct Case {
    const char* text;
    uint32_t width;
    int32_t scale;
    int32_t text_width;
  } cases[] = {
      {"PIXEL LOVE", 177, 2, 118}, {"PIXEL LOVE", 200, 2, 118}, {"LOVE", 177, 3, 69},
      {" IN PIXELS ", 177, 2, 130}, {" WITH LOVE ", 177, 2, 130}, {"KORVANTI 2026", 177, 2, 154},
      {"LOVE", 60, 2, 46},          {"KORVANTI 2026", 60, 1, 77},
  };
  for (const Case& c : cases) {
    LetterCard card{.text = c.text, .duration = 4.0f, .title = 1};
    const TitleMetrics m = titleMetrics(card, c.width);
    EXPECT_EQ(m.scale, c.scale) << c.text << " on " << c.width;
    EXPECT_EQ(m.width, c.text_width) << c.text << " on " << c.width;
  }
}

// A stencil title darkens a box starting one column left of its first letter, so the box's
// left edge shows where the card stands.
TEST(TitleCard, SlidesInEasedAndHoldsCentred) {
  const LetterCard card{.text = "PIXEL LOVE", .duration = 6.0f, .title = 1, .title_style = 2,
                        .has_title_style = 1};
  struct Case {
    float local;
    uint32_t box_left;  // trunc(x) - 1
  } cases[] = {
      {0.6f, 70},  // p = 0.1: x = 197 + (29.5 - 197) * 0.75 = 71.375
      {3.0f, 28},  // hold: x0 = (177 - 118) / 2 = 29.5
  };
  for (const Case& c : cases) {
    GuardedCanvas t(177, 98, fill, Color{});
    drawLetterCard(t.canvas, card, 40, love_letter_style, false, false, c.local, c.local, 0.0f, 88,
                   49, 0.0f);
    const uint32_t row = 42;  // (98 - 14) / 2
    EXPECT_TRUE(sameColor(t.at(c.box_left - 1, row), {0.3f, 0.2f, 0.4f})) << c.local;
    EXPECT_FLOAT_EQ(t.at(c.box_left, row).r, 0.3f * 0.28f) << c.local;
  }
}

TEST(TitleCard, PinkWashOnlyDuringTheHold) {
  const LetterCard card{.text = "PIXEL LOVE", .duration = 6.0f, .title = 1, .title_style = 1,
                        .has_title_style = 1};
  struct Case {
    float local;
    bool hold;
  } cases[] = {{0.5f, false}, {1.2f, true}, {3.0f, true}, {4.7f, true}, {5.5f, false}};
  for (const Case& c : cases) {
    GuardedCanvas t(177, 98, fill, Color{});
    t.canvas.fade = 0.33f;
    t.canvas.fade_color = {0.85f, 0.93f, 1.0f};
    drawLetterCard(t.canvas, card, 40, love_letter_style, false, false, c.local, c.local, 0.5f, 88,
                   49, 0.0f);
    if (c.hold) {
      EXPECT_FLOAT_EQ(t.canvas.fade, 0.19f) << c.local;
      EXPECT_FLOAT_EQ(t.canvas.fade_color.g, 0.3f);
    } else {
      EXPECT_EQ(t.canvas.fade, 0.33f) << c.local;
      EXPECT_EQ(t.canvas.fade_color.g, 0.93f);
    }
  }
}

// The burst runs from 0.15 s to 1.0 s after the hold begins (beat 1.6 of an 8-beat card).
TEST(TitleCard, HeartBurstOnlyInItsWindow) {
  LetterCard with{.text = "LOVE", .duration = 8.0f, .title = 1, .hearts = 1, .title_style = 1,
                   .has_title_style = 1};
  LetterCard without = with;
  without.hearts = 0;
  const float after_hold = 1.6f;
  struct Case {
    float seconds;  // after the hold began
    bool burst;
  } cases[] = {{0.12f, false}, {0.2f, true}, {0.5f, true}, {0.9f, false}, {1.1f, false}};
  for (const Case& c : cases) {
    const float local = after_hold + c.seconds * 140.0f / 60.0f;
    GuardedCanvas a(177, 98, fill, Color{}), b(177, 98, fill, Color{});
    drawLetterCard(a.canvas, with, 40, love_letter_style, false, false, local, local, 0.3f, 60, 40, 0);
    drawLetterCard(b.canvas, without, 40, love_letter_style, false, false, local, local, 0.3f, 60, 40,
                   0);
    bool differs = false;
    for (uint64_t i = 0; i < a.canvas.pixel_count; ++i)
      differs |= !sameColor(a.canvas.color[i], b.canvas.color[i]);
    EXPECT_EQ(differs, c.burst) << c.seconds;
  }
}

// A small heart that lands on the last column and row still paints it (the square's inclusive
// end is clamped to width - 1 and height - 1) and nothing beyond.
TEST(TitleCard, HeartBurstReachesTheLastPixelAndNoFurther) {
  const LetterCard card{.text = "LOVE", .duration = 8.0f, .title = 1, .hearts = 1, .title_style = 1,
                        .has_title_style = 1};
  GuardedCanvas t(40, 30, Color{}, Color{});
  // Particle 0 at q = 0.45 (full strength) sits 26.04 px from the heart at angle 0.2.
  const float local = 1.6f + (0.135f + 0.15f) * 140.0f / 60.0f;
  const float r = (0.4f * 0.45f + 0.75f) * 28.0f;
  const float hx = 39.0f - r * std::cos(0.2f), hy = 29.0f - r * std::sin(0.2f);
  drawLetterCard(t.canvas, card, 40, love_letter_style, false, false, local, local, 0.0f, hx, hy, 0);
  EXPECT_TRUE(t.guardsIntact());
  EXPECT_NEAR(t.at(39, 29).r, 1.0f, 1e-3f);
  EXPECT_NEAR(t.at(39, 29).g, 0.1f, 1e-3f);
  EXPECT_NEAR(t.glowAt(39, 29).r, 0.85f, 1e-3f);
}

TEST(TitleCard, EveryStyleClipsAtTheCanvasEdges) {
  const struct {
    uint32_t w, h;
  } sizes[] = {{177, 98}, {31, 13}, {7, 5}, {1, 1}};
  for (const auto& sz : sizes)
    for (uint8_t style = 0; style < 4; ++style)
      for (int step = 0; step <= 20; ++step) {
        const LetterCard card{.text = " LOVE, PIXELS ", .duration = 8.0f, .title = 1, .hearts = 1,
                              .title_style = style, .has_title_style = 1};
        const float local = 8.0f * float(step) / 20.0f;
        GuardedCanvas t(sz.w, sz.h, fill, Color{});
        drawLetterCard(t.canvas, card, 40, love_letter_style, false, false, local, local, 1.0f,
                       float(sz.w) - 1.0f, 0.5f, 0.0f);
        ASSERT_TRUE(t.guardsIntact()) << sz.w << "x" << sz.h << " style " << int(style) << " step " << step;
        ASSERT_TRUE(t.planesFinite());
      }
}

TEST(WavyText, ClipsAWaveThatLeavesTheCanvas) {
  GuardedCanvas t(20, 10, fill, Color{});
  for (float x = -40.0f; x <= 30.0f; x += 3.7f)
    drawWavyText(t.canvas, "WAVY TEXT", 9, 2, x, 2.0f, 30.0f, x * 0.1f, {1, 0.6f, 0.88f},
                 {0.95f, 0.2f, 0.62f}, nullptr);
  EXPECT_TRUE(t.guardsIntact());
  // A length beyond the text draws only the text.
  drawWavyText(t.canvas, "AB", 50, 1, 0.0f, 0.0f, 0.0f, 0.0f, {1, 1, 1}, {}, &font_8x8);
  EXPECT_TRUE(t.guardsIntact());
}

TEST(WavyText, GlyphSetOverADarkBox) {
  GuardedCanvas t(20, 12, {1, 1, 1}, Color{});
  drawWavyText(t.canvas, "I", 1, 1, 5.0f, 3.0f, 0.0f, 0.0f, {0.5f, 0.25f, 0.125f}, {0.1f, 0.1f, 0.1f},
               nullptr);
  EXPECT_FLOAT_EQ(t.at(4, 2).r, 0.28f);   // box corner, one pixel up and left
  EXPECT_FLOAT_EQ(t.at(10, 10).r, 0.28f);  // box corner, one pixel past the glyph
  EXPECT_FLOAT_EQ(t.at(11, 11).r, 1.0f);   // outside the box
  EXPECT_FLOAT_EQ(t.at(7, 3).r, 0.5f);     // the 'I' stem's top
  EXPECT_FLOAT_EQ(t.glowAt(7, 3).r, 0.1f);
}

}  // namespace
