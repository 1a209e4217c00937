/*
 * Tests the opening scene's corner-badge overlay. cornerHopPosition is checked first: resting
 * corners at listed beats, the slide along one edge, and empty and descending schedules.
 * drawCornerBadges is then run on guarded canvases, and the pixels it changes are checked against
 * the two panels and the trailing glow copies. drawDjBadge, drawLevelMeter and drawBadgePanel are
 * checked for exact pixel values by recomputing their blends in the same float order. Each drawing
 * test also asks the guarded canvas whether its guards are intact.
 */
#include "scenes/opening/corner_badges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/glyph_set.h"
#include "tests/support/guarded_canvas.h"

namespace {

// The two badges' far corners on the default 177 x 98 canvas.
constexpr int32_t badge_right = 177 - 62, badge_bottom = 98 - 15;
// With these insets, both panels end at the same place on the 177 x 98 canvas: the badge panel
// reaches 115 + 57 = 172 and 83 + 11 = 94, and the meter panel reaches 121 + 51 = 172 and 80 + 14
// = 94.
constexpr int32_t meter_right = 177 - 56, meter_bottom = 98 - 18;

struct Spot {
  int32_t x, y;
};

// Corner index 0 bottom right, 1 top right, 2 top left, 3 bottom left.
Spot cornerOf(int index, int32_t right, int32_t bottom) {
  // The left inset 8 and top inset 6 are shared by both badges; only right and bottom differ. For
  // example, corner 1 of the badge is (115, 6).
  const Spot spots[4] = {{right, bottom}, {right, 6}, {8, 6}, {8, bottom}};
  return spots[index];
}

// Samples only beats where neither badge is mid-slide, so both must sit exactly on a corner with
// moving false.
TEST(CornerBadges, HopFromCornerToCornerAtTheListedBeats) {
  struct Case {
    float beat;
    int badge_corner;  // the meter is always two corners on
  };
  // The first slide runs 203.4 to 204 and the next ends two beats later. Hops thus end at 204,
  // 206, 208 and so on, and corner 0 comes back at 210 and 218. The twelfth hop ends at 226 on
  // corner 12 mod 4 = 0, which holds through 260.
  const Case cases[] = {
      {150.0f, 0}, {200.5f, 0}, {203.39f, 0},  // start corners until the first hop begins
      {204.0f, 1}, {205.3f, 1},                 // first hop done
      {206.0f, 2}, {208.8f, 3}, {210.0f, 0},  {212.5f, 1}, {218.8f, 0},
      {226.0f, 0}, {231.0f, 0}, {260.0f, 0},  // twelve hops: three rounds, back at the start
  };
  for (const Case& c : cases) {
    const CornerHop badge = cornerHopPosition(badge_schedule, badge_right, badge_bottom, c.beat);
    const CornerHop meter = cornerHopPosition(meter_schedule, meter_right, meter_bottom, c.beat);
    const Spot want_badge = cornerOf(c.badge_corner, badge_right, badge_bottom);
    // Adding two mod four gives the diagonal corner. At 208.8 the badge is on corner 3 (bottom
    // left), so the meter is on corner 1 (top right).
    const Spot want_meter = cornerOf((c.badge_corner + 2) % 4, meter_right, meter_bottom);
    EXPECT_EQ(badge.x, want_badge.x) << c.beat;
    EXPECT_EQ(badge.y, want_badge.y) << c.beat;
    EXPECT_FALSE(badge.moving) << c.beat;
    EXPECT_EQ(meter.x, want_meter.x) << c.beat;
    EXPECT_EQ(meter.y, want_meter.y) << c.beat;
    EXPECT_FALSE(meter.moving) << c.beat;
  }
}

TEST(CornerBadges, AHopSlidesAlongOneEdgeDuringTheLastSixTenthsOfABeat) {
  // Hop 0 (203.4 to 204): the badge climbs the right edge, the meter drops down the left one.
  int32_t last_badge_y = badge_bottom + 1, last_meter_y = -1;
  // Steps of 0.05 from 203.45 stay inside the 203.4 to 204 slide, so every sample must report
  // moving. Strictly falling badge y and strictly rising meter y show steady motion along a single
  // edge.
  for (float beat = 203.45f; beat < 204.0f; beat += 0.05f) {
    const CornerHop badge = cornerHopPosition(badge_schedule, badge_right, badge_bottom, beat);
    const CornerHop meter = cornerHopPosition(meter_schedule, meter_right, meter_bottom, beat);
    EXPECT_TRUE(badge.moving && meter.moving) << beat;
    EXPECT_EQ(badge.x, badge_right);
    // The meter slides from corner 2 to corner 3, so its x stays at the left inset.
    EXPECT_EQ(meter.x, 8);
    EXPECT_LT(badge.y, last_badge_y) << beat;
    EXPECT_GT(meter.y, last_meter_y) << beat;
    last_badge_y = badge.y;
    last_meter_y = meter.y;
  }
  // Halfway through the hop of beats 205.4 to 206 the badge is halfway along the top edge.
  const CornerHop half = cornerHopPosition(badge_schedule, badge_right, badge_bottom, 205.7f);
  // From corner 1 to corner 2 the badge runs along the top from x 115 to x 8. 205.7 is half of
  // 205.4 to 206, so it should be near (115 + 8) / 2 = 61, with one pixel of slack.
  EXPECT_NEAR(half.x, (badge_right + 8) / 2, 1);
  EXPECT_EQ(half.y, 6);
}

TEST(CornerBadges, EmptyAndDescendingSchedules) {
  // With the first field zero, the badge never leaves start corner 3. Here that is (8, 50), even
  // at beats that fall inside a hop of the default schedules.
  const CornerHopSchedule still{0, 4.0f, 2.0f, 0.6f, 3, true};
  for (float beat : {190.0f, 203.7f, 204.0f, 230.0f}) {
    const CornerHop at = cornerHopPosition(still, 100, 50, beat);
    EXPECT_EQ(at.x, 8);
    EXPECT_EQ(at.y, 50);
    EXPECT_FALSE(at.moving);
  }
  // Descending from corner 0 wraps to corner 3, then 2.
  const CornerHopSchedule down{12, 4.0f, 2.0f, 0.6f, 0, false};
  // Beat 204 ends the first downward hop, giving corner 3 at (8, 50). Beat 206 ends the second,
  // giving corner 2 at (8, 6).
  const CornerHop first = cornerHopPosition(down, 100, 50, 204.0f);
  EXPECT_EQ(first.x, 8);
  EXPECT_EQ(first.y, 50);
  const CornerHop second = cornerHopPosition(down, 100, 50, 206.0f);
  EXPECT_EQ(second.x, 8);
  EXPECT_EQ(second.y, 6);
}

// Pixels of either plane that differ from a copy taken before drawing.
struct Changes {
  // Both vectors are indexed y * width + x, like the canvas planes.
  std::vector<bool> color, glow;
};

// Snapshots both planes, draws the badges once, then marks each pixel whose colour or glow no
// longer matches the snapshot under sameColor.
Changes changesAfterBadges(GuardedCanvas& g, float beat) {
  const uint64_t n = g.canvas.pixel_count;
  // The copies are needed because drawing updates the planes in place.
  const std::vector<Color> color(g.canvas.color, g.canvas.color + n), glow(g.canvas.glow, g.canvas.glow + n);
  drawCornerBadges(g.canvas, beat);
  Changes out{std::vector<bool>(n), std::vector<bool>(n)};
  for (uint64_t i = 0; i < n; ++i) {
    out.color[i] = !sameColor(color[i], g.canvas.color[i]);
    out.glow[i] = !sameColor(glow[i], g.canvas.glow[i]);
  }
  return out;
}

TEST(CornerBadges, DrawOnlyOnTheirPanelsInTheirCorners) {
  // At beat 208.8 no badge hops and no sound wave runs: the DJ badge sits bottom left, the meter
  // top right, and nothing outside their two panels changes.
  GuardedCanvas g(177, 98, Color{});
  const Changes ch = changesAfterBadges(g, 208.8f);
  // The badge rests on corner 3 at (8, 83) and the meter on corner 1 at (121, 6).
  const int32_t bx = 8, by = badge_bottom, mx = meter_right, my = 6;
  // Each panel reaches 3 columns left and 2 rows above its anchor. The badge panel spans x 5 to 65
  // and y 81 to 94; the meter panel spans x 118 to 172 and y 4 to 20.
  auto onBadgePanel = [&](int32_t x, int32_t y) { return x >= bx - 3 && x <= bx + 57 && y >= by - 2 && y <= by + 11; };
  auto onMeterPanel = [&](int32_t x, int32_t y) { return x >= mx - 3 && x <= mx + 51 && y >= my - 2 && y <= my + 14; };
  int lit_badge = 0, lit_meter = 0;
  for (int32_t y = 0; y < 98; ++y) {
    for (int32_t x = 0; x < 177; ++x) {
      const uint64_t i = uint64_t(y) * 177 + x;
      if (!onBadgePanel(x, y) && !onMeterPanel(x, y)) {
        // ASSERT stops at the first stray pixel, so a failure names one coordinate.
        ASSERT_FALSE(ch.color[i] || ch.glow[i]) << x << "," << y;
        continue;
      }
      const Color& c = g.canvas.color[i];
      // The two boxes share no pixel at this beat, so the ternary always credits the panel the
      // pixel lies on.
      if (c.r > 0.3f) ++(onBadgePanel(x, y) ? lit_badge : lit_meter);
    }
  }
  // Top row of the headphone icon: columns 2 to 7.
  EXPECT_GT(g.canvas.at(bx + 2, by).r, 0.5f);
  // Column 1 of the icon's top row must stay as dark as column -2, a panel pixel that holds no
  // icon.
  EXPECT_EQ(g.canvas.at(bx + 1, by).r, g.canvas.at(bx - 2, by).r);
  EXPECT_GT(lit_badge, 60);  // icon and label
  EXPECT_GE(lit_meter, 30);  // at least the bottom segment of each of ten columns
  EXPECT_TRUE(g.guardsIntact());
}

TEST(CornerBadges, DuringAHopGlowCopiesTrailBehind) {
  GuardedCanvas moving(177, 98, Color{}), resting(177, 98, Color{});
  // Mid-hop at 203.7 the badge climbs the right edge; its copies lag below its panel.
  const CornerHop at = cornerHopPosition(badge_schedule, badge_right, badge_bottom, 203.7f);
  const Changes ch = changesAfterBadges(moving, 203.7f);
  int trail = 0;
  // Scans a 10-column strip from 12 rows below the badge's current position down to the canvas
  // bottom. The badge has just left that area, so any glow there comes from the lagging copies.
  for (int32_t y = at.y + 12; y < 98; ++y)
    for (int32_t x = at.x; x < at.x + 10; ++x)
      if (ch.glow[uint64_t(y) * 177 + x]) {
        ++trail;
        EXPECT_FALSE(ch.color[uint64_t(y) * 177 + x]) << "copies only add light";
      }
  // Requires more than five trail pixels, so a single stray dot cannot pass.
  EXPECT_GT(trail, 5);
}

TEST(CornerBadges, NothingOutsideBeats200To232) {
  // Exactly 200.0 and 232.0 are included, so both ends of the window draw nothing.
  for (float beat : {150.0f, 199.99f, 200.0f, 232.0f, 240.0f}) {
    GuardedCanvas g(177, 98);
    const Changes ch = changesAfterBadges(g, beat);
    for (uint64_t i = 0; i < g.canvas.pixel_count; ++i) ASSERT_FALSE(ch.color[i] || ch.glow[i]) << beat;
  }
}

TEST(CornerBadges, LevelMeterLightsOneToFiveSegmentsAndThePeakAboveThem) {
  const int32_t x = 4, y = 3;
  // Steps of 0.37 beat over 16 beats sample many meter levels off any whole-beat grid.
  for (float beat = 200.0f; beat < 216.0f; beat += 0.37f) {
    // The glow-only copy shows the segments alone; the full meter adds the peak marker.
    GuardedCanvas full(60, 20, Color{}), copy(60, 20, Color{});
    drawLevelMeter(full.canvas, x, y, false, beat, 1.0f, 0.5f, 1.0f, 0.0f);
    // The true flag draws glow only, so copy holds just the segments. A pixel lit in full but dark
    // in copy's glow must be the peak marker.
    drawLevelMeter(copy.canvas, x, y, true, beat, 1.0f, 0.5f, 1.0f, 0.0f);
    for (int i = 0; i < 10; ++i) {
      const int32_t xi = x + 5 * i;
      int segments = 0, top_segment = -1, markers = 0, marker = -1;
      for (int32_t row = 0; row < 20; ++row) {
        const bool lit = full.canvas.at(xi, row).r > 0.0f;
        const bool segment = copy.canvas.glowAt(xi, row).r > 0.1f;
        for (int32_t k = 1; k < 3; ++k) ASSERT_EQ(full.canvas.at(xi + k, row).r > 0.0f, lit);
        // Each column is 3 pixels wide on a 5-pixel pitch, and its fourth pixel must stay black.
        ASSERT_EQ(full.canvas.at(xi + 3, row).r, 0.0f);  // gap between columns
        ASSERT_TRUE(lit || !segment);
        if (!lit) continue;
        ASSERT_GE(row, y) << beat;
        ASSERT_LE(row, y + 11) << beat;
        // j counts rows up from the meter's bottom row y + 11, so the lowest segment is j 0 and
        // the highest possible is j 10.
        const int j = y + 11 - row;
        if (segment) {
          ASSERT_EQ(j % 2, 0) << "segments on every other row";
          ++segments;
          top_segment = std::max(top_segment, j);
        } else {
          ++markers;
          marker = j;
        }
      }
      EXPECT_GE(segments, 1) << beat;
      EXPECT_LE(segments, 5) << beat;
      // Segments sit on even j from 0, so n segments without a hole put the top at 2(n - 1). For
      // example, three segments top out at j 4.
      EXPECT_EQ(top_segment, 2 * (segments - 1)) << "an unbroken run from the bottom";
      EXPECT_LE(markers, 1);
      if (markers) {
        // The marker may not sit on the gap row just above the top segment; it must be at least
        // two rows higher.
        EXPECT_GT(marker, top_segment + 1) << beat;
      }
    }
    ASSERT_TRUE(full.guardsIntact() && copy.guardsIntact());
  }
}

// Glow-only drawing of both the badge and the meter must leave every colour pixel bit-identical.
TEST(CornerBadges, GlowOnlyCopiesLeaveTheColourPlane) {
  GuardedCanvas g(80, 20);
  const std::vector<Color> color(g.canvas.color, g.canvas.color + g.canvas.pixel_count);
  drawDjBadge(g.canvas, 5, 3, {1.0f, 0.62f, 0.15f}, {0.3f, 0.2f, 0.05f}, true, 1, 1.0f, 0.0f, 0.0f, 0.0f);
  drawLevelMeter(g.canvas, 20, 2, true, 210.0f, 1.0f, 0.9f, 2.94f, 0.5f);
  for (uint64_t i = 0; i < g.canvas.pixel_count; ++i) ASSERT_TRUE(sameColor(color[i], g.canvas.color[i]));
  // The guarded canvas starts its glow at 0.1, and the icon's top-row pixel adds 0.3, the red of
  // the second colour argument.
  EXPECT_FLOAT_EQ(g.canvas.glowAt(5 + 2, 3).r, 0.1f + 0.3f);  // the icon's top row adds its light
}

TEST(CornerBadges, BadgeIsTheHeadphonesIconAndTheLabelInTheScrollersFace) {
  // Each row's bits map to columns by bit 9 - c, so the highest bit is the leftmost column.
  const uint16_t icon[9] = {0x0fc, 0x102, 0x201, 0x201, 0x303, 0x387, 0x387, 0x387, 0x186};
  const GlyphSet& face = glyph_sets[glyph_set_quinque];
  const char* label = "DJ TULO";
  for (int32_t bounce : {0, 1}) {
    GuardedCanvas g(60, 14, Color{});
    const int32_t x = 2, y = 1;
    drawDjBadge(g.canvas, x, y, {1, 1, 1}, {0, 0, 0}, false, bounce, 1.0f, 0.85f, 0.2f, 0.0f);
    for (int32_t py = 0; py < 14; ++py)
      for (int32_t px = 0; px < 60; ++px) {
        bool want = false;
        const int32_t c = px - x;
        if (c >= 0 && c < 10) {
          const int32_t r = py - y;
          if (r >= 0 && r < 4) want = icon[r] >> (9 - c) & 1u;
          // Icon rows 0 to 3 stay put while rows 4 to 8 drop by the bounce. With bounce 1, r = 4
          // gets nothing from either line and stays dark, and icon row 4 lands on r = 5.
          if (r - bounce >= 4 && r - bounce < 9) want = icon[r - bounce] >> (9 - c) & 1u;
        }
        // The label begins 13 columns right of and 2 rows below the anchor. Each glyph is 5 wide
        // in a 6-column cell, so seven cells make 42 columns and lx % 6 == 5 is the spacing
        // column.
        const int32_t lx = px - x - 13, ly = py - y - 2;
        if (lx >= 0 && lx < 42 && lx % 6 < 5 && ly >= 0 && ly < 6)
          want = face.bitmaps[label[lx / 6] - 32][ly] >> (4 - lx % 6) & 1u;
        ASSERT_EQ(g.canvas.at(px, py).r > 0.0f, want) << px << "," << py << " bounce " << bounce;
      }
  }
}

// The label's colour wave and the meter's highlight and peak marker, bit for bit in the order
// their products are written: colour + (c - colour) x (1 - flash) x mix, with c from 0.45 w^3.
TEST(CornerBadges, LabelWaveAndMeterLightsMultiplyInTheirOrder) {
  const auto lerp = [](float from, float to, float a) { return from + (to - from) * a; };
  const GlyphSet& face = glyph_sets[glyph_set_quinque];
  const char* label = "DJ TULO";
  const Color colour{0.2f, 0.3f, 0.7f};
  for (float phase = 0.01f; phase < 1.0f; phase += 0.047f) {
    for (float flash : {0.0f, 0.61f}) {
      GuardedCanvas g(60, 12, Color{}, Color{});
      drawDjBadge(g.canvas, 0, 0, colour, {0, 0, 0}, false, 0, 1.0f, 0.85f, phase, flash);
      for (int i = 0; i < 7; ++i) {
        if (label[i] == ' ') continue;
        // Each letter lags the one before by 0.09 of a cycle, so the wave travels along the label;
        // w stays in 0 to 1.
        const float w = 0.5f + 0.5f * std::sin(6.2831855f * (phase - 0.09f * float(i)));
        const float cube = 0.45f * (w * w * w);
        const Color base{1.0f, 0.62f + 0.26f * w, 0.15f + 0.27f * w};
        const Color c{base.r + (1.0f - base.r) * cube, base.g + (1.0f - base.g) * cube,
                      base.b + (1.0f - base.b) * cube};
        // The 0.85 is the mix argument of the call above. The factors are multiplied left to right
        // as the drawing code does, so the floats match exactly.
        const Color want{colour.r + (c.r - colour.r) * (1.0f - flash) * 0.85f,
                         colour.g + (c.g - colour.g) * (1.0f - flash) * 0.85f,
                         colour.b + (c.b - colour.b) * (1.0f - flash) * 0.85f};
        for (int32_t r = 0; r < 6; ++r)
          for (int32_t x = 0; x < 5; ++x)
            if (face.bitmaps[label[i] - 32][r] >> (4 - x) & 1u) {
              // Letter i's cell starts at column 13 + 6i and row 2, the same layout as the mask
              // test.
              const Color got = g.at(13 + 6 * i + x, 2 + r);
              ASSERT_EQ(got.r, want.r) << label[i] << " phase " << phase << " flash " << flash;
              ASSERT_EQ(got.g, want.g) << label[i] << " phase " << phase << " flash " << flash;
              ASSERT_EQ(got.b, want.b) << label[i] << " phase " << phase << " flash " << flash;
            }
      }
    }
  }
  // Meter: the bottom segment (t = 0) moves toward hot by (0.35 + 0.65 t) x hl; the peak marker's
  // light is top x (0.3 pulse + 0.1) x alpha.
  int highlighted = 0, markers = 0;
  for (float beat = 200.1f; beat < 204.0f; beat += 0.173f) {
    for (float pulse : {0.2f, 0.7f}) {
      const float alpha = 0.83f;
      GuardedCanvas full(60, 16, Color{}, Color{}), copy(60, 16, Color{}, Color{});
      drawLevelMeter(full.canvas, 0, 0, false, beat, alpha, pulse, 1.0f, 0.0f);
      drawLevelMeter(copy.canvas, 0, 0, true, beat, alpha, pulse, 1.0f, 0.0f);
      // h swings between 0 and 0.45 over 8 beats and shifts both the low and high palettes.
      const float h = 0.45f * (0.5f + 0.5f * std::sin(6.2831855f * beat / 8.0f));
      const Color low{0.68f - 0.34f * h, 0.06f + 0.02f * h, 0.36f + 0.16f * h};
      const Color high{1.0f - 0.28f * h, 0.45f - 0.05f * h, 0.72f + 0.28f * h};
      // hot is high moved 55% of the way toward white.
      const Color hot{high.r + 0.55f * (1.0f - high.r), high.g + 0.55f * (1.0f - high.g),
                      high.b + 0.55f * (1.0f - high.b)};
      // sweep is the highlight's column position, moving 13.6 columns per 4 beats from -1.8. At
      // beat 202 it is 2 / 4 x 13.6 - 1.8 = 5.
      const float sweep = (beat - 200.0f) / 4.0f * 13.6f - 1.8f;
      for (int i = 0; i < 10; ++i) {
        int segments = 0;
        // Counts column i's segments in the glow-only copy, reading even j upward from row 11.
        for (int32_t j = 0; j <= 10; j += 2) segments += copy.glowAt(5 * i, 11 - j).r > 0.0f;
        const float d = std::fabs(float(i) - sweep) / 1.8f;
        // Columns 1.8 or more from the sweep get no highlight and are skipped.
        if (d >= 1.0f) continue;
        // The highlight falls off quadratically. At 0.9 columns away, d = 0.5 and hl = 0.85 x 0.25
        // = 0.2125.
        const float hl = 0.85f * (1.0f - d) * (1.0f - d);
        const float toward_white = segments == 1 ? 0.55f * pulse + 0.2f : 0.25f * pulse;
        Color c{low.r + (1.0f - low.r) * toward_white, low.g + (1.0f - low.g) * toward_white,
                low.b + (1.0f - low.b) * toward_white};
        c = {c.r + (hot.r - c.r) * 0.35f * hl, c.g + (hot.g - c.g) * 0.35f * hl,
             c.b + (hot.b - c.b) * 0.35f * hl};
        const Color got = full.at(5 * i, 11);
        // The colour plane starts black, so alpha blends from zero, written as 0 + (c - 0) x alpha
        // to keep the code's float order.
        ASSERT_EQ(got.r, 0.0f + (c.r - 0.0f) * alpha) << beat << " column " << i;
        ASSERT_EQ(got.g, 0.0f + (c.g - 0.0f) * alpha) << beat << " column " << i;
        ASSERT_EQ(got.b, 0.0f + (c.b - 0.0f) * alpha) << beat << " column " << i;
        ++highlighted;
      }
      const float q = 0.55f + 0.4f * pulse;
      const Color top{1.0f, 0.45f + 0.55f * q, 0.72f + 0.28f * q};
      const float k = 0.3f * pulse + 0.1f;
      for (int i = 0; i < 10; ++i)
        for (int32_t row = 0; row < 12; ++row)
          if (full.at(5 * i, row).r > 0.0f && copy.glowAt(5 * i, row).r == 0.0f) {
            const Color got = full.glowAt(5 * i, row);
            ASSERT_EQ(got.r, top.r * k * alpha) << beat;
            ASSERT_EQ(got.g, top.g * k * alpha) << beat;
            ASSERT_EQ(got.b, top.b * k * alpha) << beat;
            ASSERT_EQ(full.at(5 * i, row).g, lerp(0.0f, top.g, alpha));
            ++markers;
          }
    }
  }
  // These floors prove the loops really reached highlighted columns and markers, rather than
  // passing vacuously.
  EXPECT_GT(highlighted, 10);
  EXPECT_GT(markers, 3);
}

TEST(CornerBadges, PanelDimsTheLightBehindAndFlashesIn) {
  GuardedCanvas g(10, 10, Color{0.5f, 0.5f, 0.5f});
  // The box is inclusive, x 2 to 4 and y 3 to 5, so (5, 3) and (2, 6) lie just outside it. With
  // fill 0, the glow inside drops from 0.1 to 0.09.
  drawBadgePanel(g.canvas, 2, 3, 4, 5, 0.0f, 0.1f, 1.0f);
  EXPECT_FLOAT_EQ(g.canvas.glowAt(2, 3).r, 0.1f * 0.9f);
  EXPECT_FLOAT_EQ(g.canvas.at(2, 3).r, 0.5f);  // no fill: the colour stays
  EXPECT_FLOAT_EQ(g.canvas.glowAt(5, 3).r, 0.1f);
  EXPECT_FLOAT_EQ(g.canvas.glowAt(2, 6).r, 0.1f);
  drawBadgePanel(g.canvas, 2, 3, 4, 5, 1.0f, 0.0f, 1.0f);  // full fill: white, glowing
  EXPECT_FLOAT_EQ(g.canvas.at(4, 5).r, 1.0f);
  EXPECT_GT(g.canvas.glowAt(4, 5).r, 0.3f);
}

TEST(CornerBadges, WritesStayInsideSmallCanvases) {
  const uint32_t sizes[][2] = {{1, 1}, {3, 2}, {9, 5}, {40, 12}, {64, 20}, {70, 30}};
  // Covers both window ends and beats in and around the first hops.
  const float beats[] = {199.5f, 200.01f, 200.4f, 203.41f, 203.7f, 205.05f, 207.9f, 225.9f, 231.99f, 232.5f};
  for (const auto& s : sizes) {
    for (float beat : beats) {
      GuardedCanvas g(s[0], s[1]);
      drawCornerBadges(g.canvas, beat);
      ASSERT_TRUE(g.guardsIntact()) << s[0] << "x" << s[1] << " at " << beat;
      // planesFinite additionally rejects NaN or infinite values left on either plane.
      ASSERT_TRUE(g.planesFinite());
    }
  }
  // Badges placed wholly off the canvas, on every side.
  for (int32_t x : {-200, -30, 5, 60, 300})
    for (int32_t y : {-100, -12, 2, 30, 200}) {
      GuardedCanvas g(20, 10);
      drawDjBadge(g.canvas, x, y, {1, 1, 1}, {1, 1, 1}, false, 1, 1.0f, 0.85f, 0.3f, 0.2f);
      drawLevelMeter(g.canvas, x, y, false, 210.0f, 1.0f, 0.5f, 2.4f, 0.1f);
      drawBadgePanel(g.canvas, x - 3, y - 2, x + 57, y + 14, 0.5f, 0.1f, 1.0f);
      ASSERT_TRUE(g.guardsIntact()) << x << "," << y;
    }
}

}  // namespace
