// The small 5x7 font: plain dot-matrix capitals, digits and a few marks, one-pixel strokes.
#include "engine/font.h"
#include "engine/fonts/glyph_art.h"

namespace {

// Glyph order of the table below; lower case folds onto the capitals.
constexpr char small_font_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$'*+,-.:;=>?@";
// The size of the literal counts its closing null, so one is taken off: 26 letters, 10 digits and
// 15 marks make 51 glyphs.
constexpr size_t small_font_count = sizeof(small_font_chars) - 1;

// Each block of seven strings is one text row per pixel row, with glyphs five characters wide and
// side by side in the order of small_font_chars; the last block holds only six.
constexpr const char* small_font_art[] = {
    // A     B     C     D     E     F     G     H     I
    ".###. ####. .###. ####. ##### ##### .###. #...# .###.",
    "#...# #...# #...# #...# #.... #.... #...# #...# ..#..",
    "#...# #...# #.... #...# #.... #.... #.... #...# ..#..",
    "##### ####. #.... #...# ####. ####. #.### ##### ..#..",
    "#...# #...# #.... #...# #.... #.... #...# #...# ..#..",
    "#...# #...# #...# #...# #.... #.... #...# #...# ..#..",
    "#...# ####. .###. ####. ##### #.... .#### #...# .###.",
    // J     K     L     M     N     O     P     Q     R
    "..### #...# #.... #...# #...# .###. ####. .###. ####.",
    "...#. #..#. #.... ##.## #...# #...# #...# #...# #...#",
    "...#. #.#.. #.... #.#.# ##..# #...# #...# #...# #...#",
    "...#. ##... #.... #.#.# #.#.# #...# ####. #...# ####.",
    "...#. #.#.. #.... #...# #..## #...# #.... #.#.# #.#..",
    "#..#. #..#. #.... #...# #...# #...# #.... #..#. #..#.",
    ".##.. #...# ##### #...# #...# .###. #.... .##.# #...#",
    // S     T     U     V     W     X     Y     Z     0
    ".#### ##### #...# #...# #...# #...# #...# ##### .###.",
    "#.... ..#.. #...# #...# #...# #...# #...# ....# #...#",
    "#.... ..#.. #...# #...# #...# .#.#. .#.#. ...#. #..##",
    ".###. ..#.. #...# #...# #.#.# ..#.. ..#.. ..#.. #.#.#",
    "....# ..#.. #...# #...# #.#.# .#.#. ..#.. .#... ##..#",
    "....# ..#.. #...# .#.#. #.#.# #...# ..#.. #.... #...#",
    "####. ..#.. .###. ..#.. .#.#. #...# ..#.. ##### .###.",
    // 1     2     3     4     5     6     7     8     9
    "..#.. .###. ##### ...#. ##### ..##. ##### .###. .###.",
    ".##.. #...# ...#. ..##. #.... .#... ....# #...# #...#",
    "..#.. ....# ..#.. .#.#. ####. #.... ...#. #...# #...#",
    "..#.. ...#. ...#. #..#. ....# ####. ..#.. .###. .####",
    "..#.. ..#.. ....# ##### ....# #...# .#... #...# ....#",
    "..#.. .#... #...# ...#. #...# #...# .#... #...# ...#.",
    ".###. ##### .###. ...#. .###. .###. .#... .###. .##..",
    // !     #     $     '     *     +     ,     -     .
    "..#.. .#.#. ..#.. ..#.. ..... ..... ..... ..... .....",
    "..#.. .#.#. .#### ..#.. ..#.. ..#.. ..... ..... .....",
    "..#.. ##### #.#.. .#... #.#.# ..#.. ..... ..... .....",
    "..#.. .#.#. .###. ..... .###. ##### ..... ##### .....",
    "..#.. ##### ..#.# ..... #.#.# ..#.. .##.. ..... .....",
    "..... .#.#. ####. ..... ..#.. ..#.. ..#.. ..... .##..",
    "..#.. .#.#. ..#.. ..... ..... ..... .#... ..... .##..",
    // :     ;     =     >     ?     @
    "..... ..... ..... .#... .###. .###.",
    ".##.. .##.. ..... ..#.. #...# #...#",
    ".##.. .##.. ##### ...#. ....# #.###",
    "..... ..... ..... ....# ..##. #.#.#",
    ".##.. .##.. ##### ...#. ..#.. #.###",
    ".##.. ..#.. ..... ..#.. ..... #....",
    "..... .#... ..... .#... ..#.. .###.",
};

// Flattened to seven rows per glyph, so glyph g's row r sits at g * 7 + r, which is how
// makeSmallFont reads it.
constexpr auto small_font_rows =
    glyph_art::parse<uint8_t, small_font_count, glyph_art::Layout{5, 7, 7, 0, 0}>(small_font_art);

// One more glyph than drawn: the last is the blank one every unknown byte gets.
constexpr std::array<SmallGlyph, small_font_count + 1> makeSmallFont() {
  // Value-initialised, so the extra glyph at index small_font_count keeps all-zero rows and draws
  // nothing.
  std::array<SmallGlyph, small_font_count + 1> glyphs{};
  for (size_t g = 0; g < small_font_count; ++g)
    for (size_t r = 0; r < 7; ++r) glyphs[g][r] = small_font_rows[g * 7 + r];
  return glyphs;
}

// Maps every byte value to a glyph slot, so a lookup never needs a range check.
constexpr std::array<uint8_t, 256> makeSmallFontIndex() {
  std::array<uint8_t, 256> index{};
  // Every byte starts on the blank glyph (51), which still fits in a uint8_t; bytes with no
  // drawing, such as 200 or a tab, stay there.
  index.fill(uint8_t(small_font_count));
  for (size_t g = 0; g < small_font_count; ++g) {
    const uint8_t ch = uint8_t(small_font_chars[g]);
    index[ch] = uint8_t(g);
    // Only capitals fold: for 'A' at g = 0, index['a'] also becomes 0, while marks and digits get
    // no second entry.
    if (ch >= 'A' && ch <= 'Z') index[ch - 'A' + 'a'] = uint8_t(g);
  }
  return index;
}

// Both tables are constexpr, so they are built at compile time and need no start-up order.
constexpr std::array<SmallGlyph, small_font_count + 1> small_font = makeSmallFont();
constexpr std::array<uint8_t, 256> small_font_index = makeSmallFontIndex();

}  // namespace

// Every index entry is at most small_font_count, the last slot of small_font, so any byte gives a
// glyph that lives for the whole program.
const SmallGlyph& smallFontGlyph(uint8_t ch) { return small_font[small_font_index[ch]]; }
