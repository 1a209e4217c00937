// Rasterizes the export's terminal cell font: printable ASCII (32..126) as 10 x 20 cells of
// 8-bit coverage, from DejaVu Sans Mono through FreeType. Capitals, digits and ascenders fill
// rows 4..15 (baseline under row 15); descenders go below.
//
// Run by hand from the repository root when the table should change; the output is committed.
// It needs FreeType and the font, which the set-up leaves out:
//   apt-get install -y --no-install-recommends libfreetype-dev fonts-dejavu-core
//   g++ -std=c++20 -O2 tools/cellfont/cellfont.cpp $(pkg-config --cflags --libs freetype2)
//   ./a.out > assets/cell_font_10x20.cpp && rm a.out
// An optional argument names another .ttf file. The output carries the font's licence notice.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>

namespace {

constexpr int cell_w = 10;
constexpr int cell_h = 20;
constexpr int top_row = 4;    // highest row a capital or ascender may reach
constexpr int baseline = 16;  // first row below the letters
constexpr const char* default_font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

constexpr const char* usage =
    "usage: cellfont [font.ttf] > assets/cell_font_10x20.cpp\n"
    "  rasterizes DejaVu Sans Mono (or font.ttf) into the export's 10 x 20 cell font table;\n"
    "  needs: apt-get install -y --no-install-recommends libfreetype-dev fonts-dejavu-core\n";

// The licence notice of DejaVu Sans Mono, which every table made from it carries.
constexpr const char* font_notice[] = {
    "DejaVu Sans Mono: Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved.",
    "Bitstream Vera is a trademark of Bitstream, Inc. DejaVu changes are in public domain.",
    "",
    "Permission is hereby granted, free of charge, to any person obtaining a copy of the fonts",
    "accompanying this license (\"Fonts\") and associated documentation files (the \"Font Software\"),",
    "to reproduce and distribute the Font Software, including without limitation the rights to use,",
    "copy, merge, publish, distribute, and/or sell copies of the Font Software, and to permit persons",
    "to whom the Font Software is furnished to do so, subject to the following conditions:",
    "",
    "The above copyright and trademark notices and this permission notice shall be included in all",
    "copies of one or more of the Font Software typefaces.",
    "",
    "The Font Software may be modified, altered, or added to, and in particular the designs of glyphs",
    "or characters in the Fonts may be modified and additional glyphs or characters may be added to",
    "the Fonts, only if the fonts are renamed to names not containing either the words \"Bitstream\" or",
    "the word \"Vera\".",
    "",
    "This License becomes null and void to the extent applicable to Fonts or Font Software that has",
    "been modified and is distributed under the \"Bitstream Vera\" names.",
    "",
    "The Font Software may be sold as part of a larger software package but no copy of one or more of",
    "the Font Software typefaces may be sold by itself.",
    "",
    "THE FONT SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED,",
    "INCLUDING BUT NOT LIMITED TO ANY WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE",
    "AND NONINFRINGEMENT OF COPYRIGHT, PATENT, TRADEMARK, OR OTHER RIGHT. IN NO EVENT SHALL BITSTREAM",
    "OR THE GNOME FOUNDATION BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, INCLUDING ANY",
    "GENERAL, SPECIAL, INDIRECT, INCIDENTAL, OR CONSEQUENTIAL DAMAGES, WHETHER IN AN ACTION OF",
    "CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF THE USE OR INABILITY TO USE THE FONT SOFTWARE",
    "OR FROM OTHER DEALINGS IN THE FONT SOFTWARE.",
    "",
    "Except as contained in this notice, the names of Gnome, the Gnome Foundation, and Bitstream",
    "Inc., shall not be used in advertising or otherwise to promote the sale, use or other dealings",
    "in this Font Software without prior written authorization from the Gnome Foundation or Bitstream",
    "Inc., respectively. For further information, contact: fonts at gnome dot org.",
};

struct Cell {
  uint8_t a[cell_h][cell_w] = {};
};

bool render(FT_Face face, int ch, Cell& cell) {
  // Light hinting snaps stems and the baseline to whole rows only, so shapes stay true but crisp.
  if (FT_Load_Char(face, FT_ULong(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) return false;
  const FT_GlyphSlot g = face->glyph;
  const int advance = int((g->advance.x + 32) >> 6);
  const int pen = (cell_w - advance) / 2;
  for (unsigned r = 0; r < g->bitmap.rows; ++r) {
    for (unsigned c = 0; c < g->bitmap.width; ++c) {
      const int y = baseline - g->bitmap_top + int(r);
      const int x = pen + g->bitmap_left + int(c);
      if (y < 0 || y >= cell_h || x < 0 || x >= cell_w) continue;  // the rare overhang is cut
      cell.a[y][x] = g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + c];
    }
  }
  return true;
}

// The largest pixel size at which every capital, digit and ascender stays within its rows and
// every advance within the cell. Q and J may dip below the baseline in some faces, so they are
// left out of the measure.
int pickSize(FT_Face face) {
  for (int px = 24; px >= 8; --px) {
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(px))) continue;
    bool fits = true;
    for (const char* s = "ABCDEFGHIKLMNOPRSTUVWXYZ0123456789bdfhklt"; *s && fits; ++s) {
      if (FT_Load_Char(face, FT_ULong(*s), FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT)) return 0;
      const FT_GlyphSlot g = face->glyph;
      const int top = int((g->metrics.horiBearingY + 63) >> 6);
      const int bottom = int((g->metrics.horiBearingY - g->metrics.height) >> 6);
      fits = top <= baseline - top_row && bottom >= 0 && ((g->advance.x + 32) >> 6) <= cell_w;
    }
    if (fits) return px;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fputs(usage, stderr);
    return 2;
  }
  const char* path = argc > 1 ? argv[1] : default_font;
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, path, 0, &face)) {
    std::fprintf(stderr, "cellfont: cannot open %s\n%s", path, usage);
    return 1;
  }
  const int px = pickSize(face);
  if (px == 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(px))) {
    std::fprintf(stderr, "cellfont: no size of %s fits a %dx%d cell\n", path, cell_w, cell_h);
    return 1;
  }
  std::printf(
      "// Generated by tools/cellfont/cellfont.cpp from DejaVu Sans Mono at %d px; do not edit.\n"
      "// Coverage 0..255 of each 10 x 20 export cell, one glyph per character 32..126.\n"
      "//\n",
      px);
  for (const char* line : font_notice) std::printf(*line ? "// %s\n" : "//\n", line);
  std::printf(
      "#include \"assets/cell_font_10x20.h\"\n\n"
      "const uint8_t cell_font_10x20[95 * 200] = {\n");
  for (int ch = 32; ch <= 126; ++ch) {
    Cell cell;
    if (!render(face, ch, cell)) {
      std::fprintf(stderr, "cellfont: no glyph for %d\n", ch);
      return 1;
    }
    std::printf("    // %d '%c'\n", ch, ch);
    for (int r = 0; r < cell_h; ++r) {
      std::printf("   ");
      for (int c = 0; c < cell_w; ++c) std::printf(" %3d,", cell.a[r][c]);
      std::printf("\n");
    }
  }
  std::printf("};\n");
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return 0;
}
