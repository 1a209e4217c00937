/*
 * Checks the closing greetings scene: the name table against the font, the row-stack layout, the
 * typing direction of each row, the first frame of a group, the outward scatter of letters, and
 * that drawing stays inside canvases of every tested size. Each test calls the scene's functions
 * directly and compares them with fixed expected values. The drawing tests read pixels back
 * through GuardedCanvas.
 */
#include "scenes/closing/greetings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/font.h"
#include "tests/support/guarded_canvas.h"

namespace {

TEST(Greetings, NamesFitTheGroupsAndTheFont) {
  // Expected name counts per group. They add up to 37, the total checked after the loop.
  const uint32_t sizes[greeting_group_count] = {5, 5, 5, 3, 5, 3, 5, 5, 1};
  uint32_t total = 0;
  for (uint32_t g = 0; g < greeting_group_count; ++g) {
    ASSERT_EQ(greeting_groups[g].names.size(), sizes[g]) << g;
    EXPECT_EQ(greeting_groups[g].gradient.size(), 14u) << g;
    for (std::string_view name : greeting_groups[g].names) {
      ++total;
      EXPECT_GE(name.size(), 1u);
      EXPECT_LE(name.size(), 17u) << name;
      // Every character must be a space or have a glyph in the font, so typing a name never asks
      // for a missing glyph.
      for (char ch : name) EXPECT_TRUE(ch == ' ' || glyphIndex(uint8_t(ch)).found) << name;
      EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; })) << name;
    }
  }
  EXPECT_EQ(total, 37u);
}

// The cases fit an 8 px row at scale 1 and a 56 px limit. Six rows fill 48 px, so their five gaps
// share the last 8 (1.6 each). Eight rows need 64 px, so the scale drops to 56 / 64 = 0.875.
TEST(Greetings, StackKeepsGapsThenLosesThemThenShrinks) {
  const struct {
    uint32_t n;
    float s, scale, gap, height;
  } cases[] = {
      {5, 0.94f, 0.94f, 2.0f, 45.6f},  // 37.6 px of rows plus 8 of gaps
      {1, 1.14f, 1.14f, 2.0f, 9.12f},
      {6, 1.0f, 1.0f, 1.6f, 56.0f},    // 48 px of rows: the gaps share what is left
      {7, 1.0f, 1.0f, 0.0f, 56.0f},
      {8, 1.0f, 0.875f, 0.0f, 56.0f},  // 64 px of rows: shrinks to exactly 56
  };
  for (const auto& c : cases) {
    const GreetingStack s = greetingStack(c.n, c.s);
    EXPECT_FLOAT_EQ(s.scale, c.scale) << c.n;
    EXPECT_FLOAT_EQ(s.gap, c.gap) << c.n;
    EXPECT_NEAR(s.height, c.height, 1e-4f) << c.n;
  }
}

TEST(Greetings, TypingDirectionsAlternateByGroupAndRow) {
  const struct {
    uint32_t group, rows;
    int32_t signs[5];
  } cases[] = {
      {1, 5, {1, -1, 1, -1, 1}}, {2, 5, {-1, 1, -1, 1, -1}}, {4, 3, {1, -1, 1}},
      {5, 5, {1, -1, 1, -1, 1}}, {6, 3, {1, -1, 1}},         {9, 1, {1}},
  };
  // Only as many signs as the group has rows are read from each case, so the zeros after them are
  // never compared.
  for (const auto& c : cases)
    for (uint32_t r = 0; r < c.rows; ++r)
      EXPECT_EQ(greetingTypingSign(c.group, r, c.rows), c.signs[r]) << c.group << " row " << r;
}

TEST(Greetings, AtTheStartOnlyGhostsAndCursorsShow) {
  GuardedCanvas g(177, 98, {}, {});
  drawGreetings(g.canvas, 8.0f, 1.0f);  // group 1, age 0
  int ghosts = 0, cursor = 0;
  for (uint32_t y = 0; y < 98; ++y)
    for (uint32_t x = 0; x < 177; ++x) {
      const Color c = g.at(x, y);
      const float m = std::max(c.r, std::max(c.g, c.b));
      if (m == 0.0f) continue;
      // Near-black pixels up to 0.05 count as ghost text; anything brighter must be a cursor
      // block.
      if (m <= 0.05f) {
        ++ghosts;
        continue;
      }
      // Brighter pixels are cursor blocks: the typing tint scaled by coverage.
      ++cursor;
      EXPECT_NEAR(c.r / c.b, (0.53f + 0.47f * 0.45f) / (0.8f + 0.2f * 0.45f), 1e-4f) << x << "," << y;
    }
  EXPECT_GT(ghosts, 100);
  // The group has five names, so each row's cursor is expected to cover between 40 and 100 pixels.
  EXPECT_GT(cursor, 5 * 40);
  EXPECT_LT(cursor, 5 * 100);
}

TEST(Greetings, LettersScatterAwayFromTheCentre) {
  const struct {
    float x, y;
    int sx, sy;
  } cases[] = {{88.5f, 49.0f, 1, -1}, {88.0f, 49.0f, 1, -1}, {10.5f, 49.0f, -1, 0}, {88.5f, 90.5f, 0, 1}};
  for (const auto& c : cases) {
    const ScatterStep v = greetingScatter(c.x, c.y, 177.0f, 98.0f, 30.0f);
    EXPECT_EQ((v.x > 1e-3f) - (v.x < -1e-3f), c.sx) << c.x << "," << c.y;
    EXPECT_EQ((v.y > 1e-3f) - (v.y < -1e-3f), c.sy) << c.x << "," << c.y;
  }
  // Even the exact centre gets a diagonal push whose x and y have equal size and opposite signs,
  // while a strength of 0 gives no movement.
  const ScatterStep centre = greetingScatter(88.5f, 49.0f, 177.0f, 98.0f, 30.0f);
  EXPECT_FLOAT_EQ(centre.x, -centre.y);
  EXPECT_FLOAT_EQ(greetingScatter(88.5f, 49.0f, 177.0f, 98.0f, 0.0f).x, 0.0f);
}

TEST(Greetings, WriteOnlyInsideTheCanvas) {
  // Sizes run from a single pixel to larger than the scene's usual canvas, at beats spread over
  // the scene and just past its end.
  for (auto [w, h] : {std::pair{1u, 1u}, std::pair{7u, 5u}, std::pair{177u, 98u}, std::pair{178u, 141u}}) {
    for (float b : {8.0f, 8.6f, 9.4f, 10.5f, 10.8f, 21.3f, 37.0f, 39.0f, 40.5f, 42.7f, 44.0f}) {
      GuardedCanvas g(w, h);
      drawGreetings(g.canvas, b, 0.8f);
      EXPECT_TRUE(g.guardsIntact()) << w << "x" << h << " " << b;
      EXPECT_TRUE(g.planesFinite()) << w << "x" << h << " " << b;
    }
  }
}

}  // namespace
