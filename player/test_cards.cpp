// The three test cards: every built-in font, and the credits text, drawn and saved as PNG.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "engine/canvas.h"
#include "engine/font.h"
#include "engine/png.h"
#include "player/offline.h"

namespace {

// Picks which of the three glyph calls draws a line's characters.
enum class Drawer : uint8_t { small, fat, font };

struct CardLine {
  Drawer drawer;
  const Font* font;  // for Drawer::font only
  // Glyph i goes at x0 + i * step on row y. scale is passed on to the glyph call.
  int32_t y, scale, x0, step;
  std::string_view text;
  Color colour, glow;
};

struct Card {
  uint32_t width, height;
  uint64_t scale;
};

constexpr Color fonts_green{0.62f, 0.95f, 0.55f}, fonts_green_glow{0.2f, 0.7f, 0.25f};

// Lines run down the card from y 8 to 150. The last one draws HELLO WORLD at scale 4 with a step
// of 32.
const CardLine fonts_lines[] = {
    {Drawer::small, nullptr, 8, 2, 6, 12, "SMALL 5X7  HELLO WORLD 0123", {0.88f, 0.96f, 1.0f}, {0.25f, 0.55f, 0.95f}},
    {Drawer::fat, nullptr, 34, 2, 6, 16, "FAT 8X8  HELLO WORLD", {0.55f, 0.85f, 1.0f}, {0.15f, 0.45f, 0.85f}},
    {Drawer::font, &font_8x8, 62, 2, 6, 16, "C64  HELLO WORLD 0123", {0.62f, 0.8f, 1.0f}, {0.2f, 0.45f, 0.95f}},
    {Drawer::font, &font_8x11, 90, 2, 6, 16, "GAMEGIRL  HELLO WORLD", fonts_green, fonts_green_glow},
    {Drawer::font, &font_tiny, 122, 2, 6, 10, "GBTINY  HELLO WORLD 0123", fonts_green, fonts_green_glow},
    {Drawer::font, &font_8x11, 150, 4, 6, 32, "HELLO WORLD", fonts_green, fonts_green_glow},
};

// drawCard gives each text its own line, centred.
constexpr std::string_view meta_texts[] = {
    "YOU ARE WATCHING",  "VESPRA CODE",         "WRITE A VUX ENGINE",     "A CUSTOM RENDERER",
    "IN YOUR TERMINAL", "EVERY PIXEL IS ANSI", "A DEMO. IN A TERMINAL.",
};

constexpr Color glyph_colour{0.9f, 0.96f, 1.0f}, glyph_glow{0.25f, 0.55f, 0.9f};

const CardLine font_lines[] = {
    {Drawer::fat, nullptr, 4, 1, 4, 8, "ABCDEFGHIJKLM", glyph_colour, glyph_glow},
    {Drawer::fat, nullptr, 16, 1, 4, 8, "NOPQRSTUVWXYZ", glyph_colour, glyph_glow},
    {Drawer::fat, nullptr, 28, 1, 4, 8, "0123456789 .,'!?:;-@", glyph_colour, glyph_glow},
    {Drawer::fat, nullptr, 44, 2, 4, 16, "HELLO WORLD!", glyph_colour, glyph_glow},
    {Drawer::fat, nullptr, 64, 1, 4, 8, "MOV AX, @DATA", glyph_colour, glyph_glow},
    {Drawer::fat, nullptr, 80, 1, 4, 8, "LET'S SPEAK", glyph_colour, glyph_glow},
};

// Characters are taken one byte at a time, so text beyond ASCII is drawn byte by byte.
void drawLine(Canvas& canvas, const CardLine& line) {
  for (size_t i = 0; i < line.text.size(); ++i) {
    const uint8_t ch = uint8_t(line.text[i]);
    const int32_t x = line.x0 + int32_t(i) * line.step;
    switch (line.drawer) {
      case Drawer::small: drawSmallGlyph(canvas, ch, x, line.y, line.scale, line.colour, line.glow); break;
      case Drawer::fat: drawFatGlyph(canvas, ch, x, line.y, line.scale, line.colour, line.glow); break;
      case Drawer::font:
        drawFontGlyph(*line.font, canvas, ch, x, line.y, line.scale, line.colour, line.glow);
        break;
    }
  }
}

void drawCard(Canvas& canvas, TestCard kind) {
  switch (kind) {
    case TestCard::fonts:
      for (const CardLine& line : fonts_lines) drawLine(canvas, line);
      break;
    case TestCard::font:
      for (const CardLine& line : font_lines) drawLine(canvas, line);
      break;
    case TestCard::meta:
      for (size_t k = 0; k < std::size(meta_texts); ++k) {
        const std::string_view text = meta_texts[k];
        // Centres at six pixels a character on the 140-wide meta card: "VESPRA CODE" has 11
        // characters, so x0 = (140 - 66) / 2 = 37.
        const int32_t x0 = (140 - 6 * int32_t(text.size())) / 2;
        // Lines are 8 pixels apart from y = 6. The seventh, k = 6, lands at y = 54 on a card 68
        // high.
        drawLine(canvas, {Drawer::small, nullptr, 6 + 8 * int32_t(k), 1, x0, 6, text, {0.85f, 0.94f, 1.0f},
                          {0.12f, 0.3f, 0.55f}});
      }
      break;
  }
}

// The canvas size in pixels and the scale handed to saveCanvasPng.
Card cardSize(TestCard kind) {
  switch (kind) {
    case TestCard::fonts: return {440, 220, 6};
    case TestCard::meta: return {140, 68, 6};
    case TestCard::font: return {200, 100, 8};
  }
  // Reached only with a value outside the enum.
  return {0, 0, 0};
}

}  // namespace

// The target is opened before anything is drawn, so a bad path fails with its message and no
// canvas is made.
Status writeTestCard(Allocator& allocator, TestCard kind, const char* path) {
  const Card card = cardSize(kind);
  PngFailure why;
  PngTarget target;
  if (Status st = openPngTarget(path, target, &why); !st) {
    printSaveFailure(path, why);
    return st;
  }
  Result<Canvas*> made = createCanvas(allocator, card.width, card.height);
  // A canvas failure returns its error without a printed message.
  if (!made) return made.error();
  Canvas* canvas = made.value();
  // Only colour is cleared before drawing.
  std::fill_n(canvas->color, canvas->pixel_count, Color{});
  drawCard(*canvas, kind);
  presentCanvas(*canvas);
  Status saved = saveCanvasPng(*canvas, allocator, target, card.scale, &why);
  // The canvas is released before the result is checked, so it is freed whether the save succeeded
  // or not.
  destroyCanvas(canvas);
  if (!saved) {
    printSaveFailure(path, why);
    return saved;
  }
  printSaved(path);
  return {};
}
