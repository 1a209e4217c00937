/*
 * Checks the assembly reveal's tables: start time, listing line and screen or colour cell of
 * sample trace steps, that starts strictly rise, that each of the eleven cells is written and
 * coloured once, and the lengths of its texts.
 */
#include "assets/asm_reveal_tables.h"

#include <gtest/gtest.h>

namespace {

TEST(AsmRevealTables, TraceStartsAtTheTellingSteps) {
  // 0xFF in a cell field marks a step that touches no screen or colour cell.
  constexpr uint8_t none = 0xFF;
  struct Case {
    uint32_t step;
    float start;
    uint8_t line, screen, colour;
  };
  const Case cases[] = {
      {0, 0.0f, 3, none, none},        {1, 0.55f, 5, none, none},     {2, 0.92143f, 6, none, none},
      {3, 1.29286f, 7, 0, none},       {5, 2.03571f, 9, none, 0},     {8, 3.15f, 5, none, none},
      {9, 3.43229f, 6, none, none},    {73, 10.73463f, 7, 10, none},  {78, 10.85402f, 5, none, none},
      {79, 11.25402f, 6, none, none},  {80, 11.81402f, 13, none, none},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(trace_starts[c.step], c.start, 1e-4f) << "step " << c.step;
    EXPECT_EQ(trace_steps[c.step].line, c.line) << "step " << c.step;
    EXPECT_EQ(trace_steps[c.step].screen_cell, c.screen) << "step " << c.step;
    EXPECT_EQ(trace_steps[c.step].color_cell, c.colour) << "step " << c.step;
  }
  // No two steps may share a start time; the last listed step, 80, must also begin before
  // trace_end.
  for (uint32_t k = 1; k < trace_step_count; ++k) EXPECT_LT(trace_starts[k - 1], trace_starts[k]) << k;
  EXPECT_LT(trace_starts[80], trace_end);
}

TEST(AsmRevealTables, EveryCellIsWrittenAndColouredOnceInOrder) {
  int screen[11] = {}, colour[11] = {};
  int last_screen = -1;
  for (const TraceStep& s : trace_steps) {
    if (s.screen_cell != 0xFF) {
      ASSERT_LT(s.screen_cell, 11);
      // Screen cells must come as 0, 1, 2 and on with no gap or repeat, while colour cells are
      // only counted, so their order is free.
      EXPECT_EQ(s.screen_cell, last_screen + 1);
      last_screen = s.screen_cell;
      ++screen[s.screen_cell];
    }
    if (s.color_cell != 0xFF) ++colour[s.color_cell];
  }
  for (int c = 0; c < 11; ++c) {
    EXPECT_EQ(screen[c], 1) << c;
    EXPECT_EQ(colour[c], 1) << c;
  }
}

TEST(AsmRevealTables, TextsKeepTheirLengths) {
  EXPECT_EQ(stream_text.size(), 86u);
  EXPECT_EQ(scramble_glyphs.size(), 16u);
  EXPECT_EQ(screen_text.size(), 11u);
  for (const TitleCard& card : title_cards) EXPECT_EQ(card.first_line.size(), 12u);
  // Data lines lay their bytes out wider, which moves their source column.
  EXPECT_EQ(asm_listing[15].bytes.size(), 14u);
  EXPECT_EQ(asm_listing[17].bytes.size(), 14u);
  EXPECT_EQ(asm_listing[1].source.find(';'), 14u);
}

}  // namespace
