#pragma once
// Turns glyph pictures written as text into row words at compile time, so the font sources stay
// drawings rather than hex. A picture is a list of lines in bands: each band is `art_height`
// lines, and each line holds one row of several glyphs side by side, each `art_width` characters
// of '#' (lit) or '.', separated by one space. Glyphs are numbered band by band, left to right.
#include <array>
#include <cstddef>
#include <cstdint>

namespace glyph_art {

// Where the drawn rows and columns land in a glyph's row words.
struct Layout {
  uint32_t art_width;     // columns drawn per glyph
  uint32_t art_height;    // rows drawn per glyph (lines per band)
  uint32_t glyph_height;  // row words per glyph; rows outside the drawing stay 0
  uint32_t first_row;     // glyph row of the drawing's top line
  uint32_t low_bit;       // bit of the drawing's rightmost column
};

// Not constexpr on purpose: reaching it while the tables are built stops the compile there.
inline void badGlyphArt(const char*) {}

constexpr size_t length(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

template <class Word, size_t glyphs, Layout L, size_t lines>
constexpr std::array<Word, glyphs * L.glyph_height> parse(const char* const (&art)[lines]) {
  static_assert(L.art_height > 0 && L.first_row + L.art_height <= L.glyph_height);
  static_assert(L.low_bit + L.art_width <= sizeof(Word) * 8);
  std::array<Word, glyphs * L.glyph_height> out{};
  if (lines % L.art_height != 0) badGlyphArt("line count is not a whole number of bands");
  size_t next = 0;  // first glyph of the current band
  for (size_t band = 0; band < lines / L.art_height; ++band) {
    const size_t width = length(art[band * L.art_height]);
    if ((width + 1) % (L.art_width + 1) != 0) badGlyphArt("line does not split into glyphs");
    const size_t count = (width + 1) / (L.art_width + 1);
    if (next + count > glyphs) badGlyphArt("more glyphs than the table holds");
    for (uint32_t r = 0; r < L.art_height; ++r) {
      const char* line = art[band * L.art_height + r];
      if (length(line) != width) badGlyphArt("lines of a band differ in length");
      for (size_t k = 0; k < count; ++k) {
        Word word = 0;
        for (uint32_t c = 0; c < L.art_width; ++c) {
          const char ch = line[k * (L.art_width + 1) + c];
          if (ch != '#' && ch != '.') badGlyphArt("glyph pixel is neither '#' nor '.'");
          if (ch == '#') word = Word(word | (1u << (L.low_bit + L.art_width - 1 - c)));
        }
        if (k + 1 < count && line[k * (L.art_width + 1) + L.art_width] != ' ')
          badGlyphArt("glyphs must be separated by one space");
        out[(next + k) * L.glyph_height + L.first_row + r] = word;
      }
    }
    next += count;
  }
  if (next != glyphs) badGlyphArt("fewer glyphs than the table holds");
  return out;
}

}  // namespace glyph_art
