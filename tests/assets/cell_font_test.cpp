#include "assets/cell_font_10x20.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint8_t coverage(char ch, int row, int col) {
  return cell_font_10x20[(uint8_t(ch) - 32) * 200 + row * 10 + col];
}

// First and last rows holding any coverage, or {-1, -1} for an empty glyph.
std::pair<int, int> rowSpan(char ch) {
  int first = -1, last = -1;
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 10; ++c)
      if (coverage(ch, r, c) != 0) {
        if (first < 0) first = r;
        last = r;
      }
  return {first, last};
}

}  // namespace

TEST(CellFont, SpaceIsEmptyAndEveryOtherGlyphInked) {
  EXPECT_EQ(rowSpan(' '), std::make_pair(-1, -1));
  for (int ch = 33; ch <= 126; ++ch) EXPECT_GE(rowSpan(char(ch)).first, 0) << char(ch);
}

TEST(CellFont, LettersStandInRowsFourToFifteen) {
  // Whole letters: capitals, digits and lower case without descenders. Q's tail may dip.
  const std::string upright = "ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789abcdefhiklmnorstuvwxz";
  for (char ch : upright) {
    const auto [first, last] = rowSpan(ch);
    EXPECT_GE(first, 4) << ch;
    EXPECT_LE(last, 15) << ch;
  }
  // Capitals fill the band from top to baseline.
  for (char ch : std::string("EHT")) EXPECT_EQ(rowSpan(ch), std::make_pair(4, 15)) << ch;
  // Descenders hang below the baseline but stay in the cell.
  for (char ch : std::string("gjpqy")) {
    const auto [first, last] = rowSpan(ch);
    EXPECT_GE(first, 4) << ch;
    EXPECT_GT(last, 15) << ch;
  }
}

TEST(CellFont, EdgesAreAntiAliased) {
  int partial = 0, full = 0;
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 10; ++c) {
      const uint8_t a = coverage('O', r, c);
      partial += a > 0 && a < 255;
      full += a == 255;
    }
  EXPECT_GT(partial, 4);
  EXPECT_GT(full, 4);
}
