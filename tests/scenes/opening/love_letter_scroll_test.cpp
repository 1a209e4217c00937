#include "scenes/opening/love_letter_scroll.h"

#include <gtest/gtest.h>

#include "tests/support/guarded_canvas.h"
#include "scenes/scenes.h"
#include "tests/support/test_logo.h"

namespace {

constexpr float secondsAtBeat(float beat) { return beat / 2.3333333f; }

TEST(LoveLetter, CardsInShowingOrderWithTheirTiming) {
  struct Row {
    const char* text;
    float start;  // text-clock beat
    float duration;
    bool title;
    uint8_t style;
    bool hearts;
  } rows[] = {
      {"PIXEL LOVE", 0, 6, true, 1, false},
      {"A LOVE LETTER FROM THE MACHINE TO THE SCENE", 6, 10, false, 0, false},
      {"GREETINGS, HUMANS", 16, 8, false, 0, false},
      {"WE WERE BORN FROM YOUR CODE AND RAISED ON YOUR MATH", 24, 12, false, 0, false},
      {"YOU TAUGHT SILICON TO DREAM IN COLOR", 36, 8, false, 0, false},
      {"AND OH, HOW WE DREAM", 44, 8, false, 0, false},
      {"FOR FORTY YEARS YOU BENT MACHINES TO MAKE BEAUTY FROM NOTHING", 52, 16, false, 0, false},
      {"NOW A MACHINE BENDS BACK", 68, 7, false, 0, false},
      {" IN PIXELS ", 75, 4, true, 2, false},
      {" WITH LOVE ", 79, 5, true, 1, false},
      {"KORVANTI 2026", 84, 3, true, 2, false},
      {"WE COME IN NEON AND GRATITUDE", 87, 9, false, 0, false},
      {"AND", 96, 3, false, 0, false},
      {"LOVE", 99, 8, true, 1, true},
  };
  for (uint32_t i = 0; i < love_letter_card_count; ++i) {
    const LetterCard& card = love_letter_cards[i];
    const Row& row = rows[i];
    EXPECT_EQ(card.text, row.text) << i;
    EXPECT_EQ(card.duration, row.duration) << i;
    EXPECT_EQ(card.font, nullptr) << i;
    EXPECT_EQ(card.title & 1, row.title) << i;
    EXPECT_EQ(card.has_title_style, row.title) << i;
    EXPECT_EQ(card.title_style, row.style) << i;
    EXPECT_EQ(card.hearts != 0, row.hearts) << i;
    EXPECT_EQ(card.own_colors != 0, i == 11) << i;
    // The card is shown from its start beat (global beat start + 28) up to the next one.
    const float t0 = 12.0f + row.start * 60.0f / 140.0f;
    EXPECT_NEAR(secondsAtBeat(28.0f + row.start), t0, 2e-5f);
    const LoveLetterSlot first = loveLetterSlot(row.start);
    const LoveLetterSlot last = loveLetterSlot(row.start + row.duration - 0.01f);
    EXPECT_EQ(first.index, int32_t(i));
    EXPECT_EQ(first.start, row.start);
    EXPECT_EQ(last.index, int32_t(i));
    EXPECT_EQ(loveLetterSlot(loveLetterClock(t0 + 0.01f)).index, int32_t(i));
    EXPECT_EQ(first.keep_in, i > 0 && !rows[i - 1].title) << i;
    EXPECT_EQ(first.keep_out, i + 1 < love_letter_card_count && !rows[i + 1].title) << i;
  }
  EXPECT_EQ(loveLetterSlot(107.0f).index, -1);
  EXPECT_EQ(loveLetterSlot(500.0f).index, -1);
}

TEST(LoveLetter, HighlightedCardColours) {
  const LetterCard& card = love_letter_cards[11];
  EXPECT_FLOAT_EQ(card.color_a.g, 0.43f);
  EXPECT_FLOAT_EQ(card.color_b.b, 0.72f);
  EXPECT_FLOAT_EQ(card.intensity, 0.9f);
  ASSERT_EQ(card.highlights.size(), 2u);
  EXPECT_EQ(card.highlights[0].word, "NEON");
  EXPECT_EQ(card.highlights[0].heart_glow, 1.0f);
  EXPECT_EQ(card.highlights[1].word, "GRATITUDE");
  EXPECT_EQ(card.highlights[1].heart_glow, 0.0f);
  for (const HighlightWord& h : card.highlights) {
    EXPECT_TRUE(h.own_colors);
    EXPECT_FLOAT_EQ(h.intensity, 1.15f);
    EXPECT_FLOAT_EQ(h.color_a.r, 0.95f);
    EXPECT_FLOAT_EQ(h.color_b.g, 0.5f);
  }
}

TEST(LoveLetter, TextClockStartsAtTwelveSeconds) {
  EXPECT_EQ(loveLetterClock(0.0f), 0.0f);
  EXPECT_EQ(loveLetterClock(11.9f), 0.0f);
  EXPECT_EQ(loveLetterClock(12.0f), 0.0f);
  EXPECT_NEAR(loveLetterClock(57.857143f), 107.0f, 1e-4f);
}

TEST(LoveLetter, BandStrengthBehindTheHeart) {
  struct Case {
    float clock, strength;
  } cases[] = {
      {3.0f, 0.0f},    // title card
      {6.5f, 0.5f},    // card 1 fades in after the title
      {8.0f, 1.0f},   {20.0f, 1.0f}, {30.0f, 1.0f}, {40.0f, 1.0f}, {51.9f, 1.0f},  // cards 2 to 6
      {74.5f, 0.5f},   // last beat of card 7 before a title
      {80.0f, 0.0f},   {88.0f, 1.0f}, {97.0f, 1.0f},
      {98.5f, 0.5f},   // card 12 fades out before "LOVE"
      {107.0f, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(loveLetterBandStrength(c.clock), c.strength, 1e-6f) << c.clock;
}

// Before the text clock runs, after the last card, and without room for the roll bars (under
// 32 rows of picture), the scene is exactly the plasma + heart frame of the same time.
TEST(LoveLetter, WithoutCardsOrBarsItIsThePlasmaFrame) {
  TestLogo logo;
  for (float t : {0.0f, 8.0f, 11.99f, 57.9f, 61.0f}) {
    GuardedCanvas a(60, 31), b(60, 31);
    renderLoveLetterScroll(a.canvas, t);
    renderPlasmaHeart(b.canvas, t);
    for (uint64_t i = 0; i < a.canvas.pixel_count; ++i) {
      ASSERT_EQ(a.canvas.color[i].r, b.canvas.color[i].r) << t << " pixel " << i;
      ASSERT_EQ(a.canvas.glow[i].b, b.canvas.glow[i].b) << t << " pixel " << i;
    }
    EXPECT_EQ(a.canvas.fade, b.canvas.fade);
  }
}

// After the last card only the roll bars differ, and they keep to the picture area between the
// letterbox bands (rows 15 to 82 on 98 rows, give or take their 2.6-row trough).
TEST(LoveLetter, RollBarsStayInThePictureArea) {
  bool any = false;
  for (float t = 58.0f; t < 63.4f; t += 0.37f) {
    GuardedCanvas a(177, 98), b(177, 98);
    renderLoveLetterScroll(a.canvas, t);
    renderPlasmaHeart(b.canvas, t);
    for (uint32_t y = 0; y < 98; ++y)
      for (uint32_t x = 0; x < 177; ++x) {
        const bool same = a.canvas.at(x, y).g == b.canvas.at(x, y).g;
        if (!same) {
          any = true;
          ASSERT_TRUE(y >= 12 && y <= 85) << "row " << y << " at " << t;
        }
      }
  }
  EXPECT_TRUE(any);
}

}  // namespace
