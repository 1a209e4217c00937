/*
 * Draws an assembler listing as a pure function of the beat v. Lines are typed one per beat. From
 * beat 20.35, a scan bar runs down at 0.16 beats a line; each line it passes fades its number,
 * fades in its address and bytes, and slides its source right. From beat 24.89, the trace tables
 * pick the executing line, which is redrawn in chrome, and a row of 8x8 cells fills with the
 * screen text written so far. listingView sets the one scroll offset that lineTop, the scan bar,
 * the bracket and the execution all share.
 */
#include "scenes/middle/asm_listing.h"

#include <algorithm>
#include <cmath>

#include "assets/asm_reveal_tables.h"
#include "engine/font.h"
#include "engine/maths.h"
#include "scenes/middle/color_ramp.h"

namespace {

constexpr Color number_color{0.95f, 0.58f, 0.14f};
constexpr Color number_glow{0.34f, 0.16f, 0.0f};
constexpr Color code_color{0.52f, 0.62f, 0.72f};
constexpr Color code_glow{0.09f, 0.14f, 0.2f};
constexpr Color comment_color{0.4f, 0.7f, 0.44f};
constexpr Color comment_glow{0.06f, 0.13f, 0.07f};
constexpr Color typing_cursor{0.92f, 1.0f, 0.94f};
constexpr Color typing_cursor_glow{0.736f, 0.8f, 0.752f};
constexpr Color end_cursor{0.58f, 1.0f, 0.66f};
constexpr Color end_cursor_glow{0.232f, 0.4f, 0.264f};
constexpr Color scan_color{1.0f, 0.9f, 0.7f};
constexpr Color bracket_color{0.62f, 0.9f, 1.0f};
constexpr Color cell_dark{0.0598f, 0.0585f, 0.1248f};
constexpr Color cell_dark_glow{0.0156f, 0.0156f, 0.0442f};
constexpr Color cell_lit_glow{0.12f, 0.12f, 0.34f};

constexpr float typing_rate = 50.0f;  // characters a beat
constexpr float scan_start = 20.35f;  // listing beat the scan reaches line 0
constexpr float scan_pitch = 0.16f;   // beats from one line's scan to the next
constexpr float execution_start = 24.89f;

void drawText(Canvas& canvas, std::string_view text, int32_t x, int32_t y, Color colour, Color glow) {
  for (size_t j = 0; j < text.size(); ++j)
    drawSmallGlyph(canvas, uint8_t(text[j]), x + 6 * int32_t(j), y, 1, colour, glow);
}

// Sets colour and adds glow over [x0, x1) x [y0, y1), clipped.
void fillBlock(Canvas& canvas, int64_t x0, int64_t x1, int64_t y0, int64_t y1, Color colour, Color glow) {
  // The bounds are int64, so callers may pass blocks partly off any edge. A block wholly outside
  // the canvas never enters the loops.
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, canvas.width);
  y1 = std::min<int64_t>(y1, canvas.height);
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x) {
      canvas.at(uint32_t(x), uint32_t(y)) = colour;
      canvas.glowAt(uint32_t(x), uint32_t(y)) = canvas.glowAt(uint32_t(x), uint32_t(y)) + glow;
    }
}

// Black over the colour plane of [x0, x1) x [y0, y1), clipped; glow untouched.
void clearBlock(Canvas& canvas, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, canvas.width);
  y1 = std::min<int64_t>(y1, canvas.height);
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x) canvas.at(uint32_t(x), uint32_t(y)) = {0.0f, 0.0f, 0.0f};
}

// Adds light to a whole row when it lies inside the canvas.
void lightRow(Canvas& canvas, int32_t row, Color colour, Color glow) {
  if (row < 0 || row >= int64_t(canvas.height)) return;
  for (uint32_t x = 0; x < canvas.width; ++x) {
    canvas.at(x, uint32_t(row)) = canvas.at(x, uint32_t(row)) + colour;
    canvas.glowAt(x, uint32_t(row)) = canvas.glowAt(x, uint32_t(row)) + glow;
  }
}

size_t commentStart(std::string_view source) {
  const size_t at = source.find(';');
  return at == std::string_view::npos ? source.size() : at;
}

std::string_view codePart(std::string_view source) { return source.substr(0, commentStart(source)); }

// Once assembled, a data line shows its annotation in place of its code.
bool isDataLine(const AsmLine& line) {
  return !line.annotation.empty() || line.source.starts_with("!BYTE");
}

int32_t sourceColumn(const AsmLine& line) {
  // Assembled source starts after the byte column: 46 + 6 * 8 = 94 for up to 8 byte characters,
  // and 6 pixels further for each extra one.
  return 46 + 6 * int32_t(std::max<size_t>(line.bytes.size(), 8));
}

// Four upper-case hex digits.
struct Hex4 {
  char digits[4];
  std::string_view view() const { return {digits, 4}; }
};
Hex4 hex4(uint16_t value) {
  constexpr char hex[] = "0123456789ABCDEF";
  return {{hex[(value >> 12) & 15], hex[(value >> 8) & 15], hex[(value >> 4) & 15], hex[value & 15]}};
}

struct View {
  float s = 0;       // offset in lines
  int32_t first = 0;  // first line drawn
  int32_t end = 0;    // one past the last line drawn
};

View listingView(float v, int32_t typed, int32_t height) {
  // vis is how many 9-row lines fit under an 8-row margin; a 112-row canvas gives 11. While
  // typing, s0 keeps the newest line on the bottom row.
  const int32_t vis = std::max((height - 8) / 9, 1);
  const int32_t s0 = std::max(typed - vis, 0);
  float s = float(s0);
  if (v >= 19.6f) {
    // From beat 19.6, the view eases back to the top over 0.75 beats, ahead of the scan.
    s = float(s0) * (1.0f - smoothstep((v - 19.6f) / 0.75f));
    const float pos = (v - scan_start) / scan_pitch;
    if (pos > 0.0f) {
      // The view follows the scan three lines above the bottom.
      const float follow = std::clamp(pos - float(vis - 3), 0.0f, float(std::max(19 - vis, 0)));
      // With vis 11, follow is pos - 8, capped at 8, so the view stops once the 19th line reaches
      // the bottom row.
      s = std::max(s, follow);
    }
    // Each later move pulls s from wherever it stands: to 3 from beat 23.69, then to 4 from beat
    // 25.44. The moves therefore chain without a jump.
    const float k2 = smoothstep((v - 23.69f) / 1.2f);
    if (k2 > 0.0f) s += k2 * (3.0f - s);
    const float k1 = smoothstep((v - 25.44f) / 0.45f);
    if (k1 > 0.0f) s += k1 * (4.0f - s);
  }
  View view;
  view.s = s;
  const float fl = std::floor(s);
  view.first = std::max(int32_t(fl), 0);
  // When s is more than 0.02 past a whole line, the top line is partly scrolled off, so one more
  // line is drawn at the bottom. end never passes the typed count.
  view.end = std::min(vis + view.first + (s - fl > 0.02f ? 1 : 0), typed);
  return view;
}

int32_t lineTop(int32_t i, float s) { return int32_t(std::round((float(i) - s) * 9.0f)) + 5; }

void drawLineNumber(Canvas& canvas, int32_t i, int32_t y, float k) {
  const char digits[2] = {char('0' + (i + 1) / 10), char('0' + (i + 1) % 10)};
  drawSmallGlyph(canvas, uint8_t(digits[0]), 2, y, 1, number_color * k, number_glow * k);
  drawSmallGlyph(canvas, uint8_t(digits[1]), 8, y, 1, number_color * k, number_glow * k);
}

// A line whose scan has not come: as typed, or being typed.
void drawTypedLine(Canvas& canvas, int32_t i, int32_t y, float v, bool typing) {
  const AsmLine& line = asm_listing[size_t(i)];
  drawLineNumber(canvas, i, y, 1.0f);
  const int32_t length = int32_t(line.source.size());
  if (!typing) {
    const size_t split = commentStart(line.source);
    drawText(canvas, line.source.substr(0, split), 15, y, code_color, code_glow);
    drawText(canvas, line.source.substr(split), 15 + 6 * int32_t(split), y, comment_color, comment_glow);
    return;
  }
  // Line i starts typing at beat i, so at v = i + 0.1 five characters show. Each new character
  // starts white and settles to pale blue over 0.3 beats.
  const float since = v - float(i);
  const float n = std::max(since, 0.0f) * typing_rate;
  const int32_t shown = n >= float(length) ? length : int32_t(n);
  for (int32_t c = 0; c < shown; ++c) {
    const float f = 1.0f - smoothstep((since - float(c) / typing_rate) / 0.3f);
    drawSmallGlyph(canvas, uint8_t(line.source[size_t(c)]), 15 + 6 * c, y, 1,
                   {0.82f + 0.18f * f, 0.92f + 0.08f * f, 1.0f}, code_glow * (1.0f + 2.0f * f));
  }
  if (shown < length)
    fillBlock(canvas, 15 + 6 * shown, 20 + 6 * shown, y, y + 7, typing_cursor, typing_cursor_glow);
}

// A line the scan has passed d beats ago.
void drawAssembledLine(Canvas& canvas, int32_t i, int32_t y, float d, bool typing) {
  const AsmLine& line = asm_listing[size_t(i)];
  // e eases from 0 to 1 over the half beat after the scan. w whitens the newly shown parts and
  // fades as d goes from 0.5 to 1.05.
  const float e = smoothstep(std::clamp(2.0f * d, 0.0f, 1.0f));
  const float w = 0.85f * (1.0f - smoothstep((d - 0.5f) / 0.55f));
  const int32_t xt = sourceColumn(line);
  const int32_t xs = int32_t(std::round(15.0f + float(xt - 15) * e));

  // The parts hand over in order: the number fades until e = 0.38, the address starts at 0.42 and
  // the bytes at 0.45. The number is gone before the address takes its place at column 1.
  const float k = 1.0f - smoothstep(e / 0.38f);
  if (k > 0.004f) drawLineNumber(canvas, i, y, k);

  if (line.has_code) {
    const float a = smoothstep((e - 0.42f) / 0.58f);
    if (a > 0.004f)
      drawText(canvas, hex4(line.address).view(), 1, y,
               Color{0.9f + 0.1f * w, 0.55f + 0.45f * w, 0.14f + 0.86f * w} * a,
               number_glow * (a * (1.0f + 2.0f * w)));
  }
  if (!line.bytes.empty()) {
    const float b = smoothstep((e - 0.45f) / 0.55f);
    if (b > 0.004f) {
      const Color glow = Color{0.2f, 0.13f, 0.03f} * (b * (1.0f + 3.0f * w));
      const Color opcode = Color{1.0f, 0.86f + 0.14f * w, 0.55f + 0.45f * w} * b;
      const Color operand = Color{0.64f + 0.36f * w, 0.48f + 0.52f * w, 0.26f + 0.74f * w} * b;
      // The first two byte characters are the opcode and are drawn brighter than the operands.
      for (size_t j = 0; j < line.bytes.size(); ++j)
        drawSmallGlyph(canvas, uint8_t(line.bytes[j]), 31 + 6 * int32_t(j), y, 1, j < 2 ? opcode : operand,
                       glow);
    }
  }

  // A line scanned while still being typed fades from its typing colour. At e = 1 it reaches
  // {0.52, 0.62, 0.72}, which is code_color, so it ends up matching the other lines.
  const Color source_color = typing ? Color{0.82f - 0.3f * e, 0.92f - 0.3f * e, 1.0f - 0.28f * e} : code_color;
  const std::string_view code = codePart(line.source);
  if (isDataLine(line)) {
    // The code fades out by e = 0.6 while the annotation fades in at xt from e = 0.4.
    const float f = 1.0f - smoothstep(e / 0.6f);
    if (f > 0.004f) drawText(canvas, code, xs, y, source_color * f, code_glow * f);
    if (!line.annotation.empty()) {
      const float g = smoothstep((e - 0.4f) / 0.6f);
      const float wd = 0.6f * w;
      drawText(canvas, line.annotation, xt, y, Color{0.4f + 0.6f * wd, 0.7f + 0.3f * wd, 0.44f + 0.56f * wd} * g,
               comment_glow * g);
    }
    return;
  }
  // Only the code part stays at full strength; the comment fades on its own, so it cannot come
  // back once gone. A line that starts with ';' is all comment and keeps its text.
  const size_t split = commentStart(line.source);
  if (line.has_code)
    drawText(canvas, code, xs, y, source_color, code_glow);
  else
    drawText(canvas, split == 0 ? line.source : code, xs, y, comment_color, comment_glow);
  // A trailing comment rides along with the sliding source, 6 pixels per character past the split,
  // and fades out by e = 0.55.
  if (split > 0 && split < line.source.size()) {
    const float c = 1.0f - smoothstep(e / 0.55f);
    if (c > 0.004f)
      drawText(canvas, line.source.substr(split), xs + 6 * int32_t(split), y, comment_color * c, comment_glow * c);
  }
}

void drawScanBar(Canvas& canvas, float pos, float s) {
  // The bar fades in as pos goes from -0.6 to 0.4 and fades out between 18.6 and 19.6.
  const float bar = smoothstep(std::clamp(pos + 0.6f, 0.0f, 1.0f)) *
                    (1.0f - smoothstep(std::clamp(pos - 18.6f, 0.0f, 1.0f)));
  if (!(bar > 0.004f)) return;
  // The centre row sits 4.5 rows below the lineTop of pos. Five rows light with weights 0.55,
  // about 0.32 beside the centre and 0.06 two away, each times bar.
  const int32_t yc = int32_t(std::round((pos - s) * 9.0f + 9.5f));
  for (int32_t k = -2; k <= 2; ++k) {
    const float w = 0.55f * bar * std::exp(-0.55f * float(k * k));
    if (w > 0.003f) lightRow(canvas, yc + k, scan_color * w, scan_color * (0.7f * w));
  }
}

void drawBracket(Canvas& canvas, float a, float s) {
  const int32_t top = lineTop(5, s);
  const int32_t bottom = lineTop(11, s);
  for (int32_t row = std::max(top, 0); row <= bottom && row < int64_t(canvas.height); ++row) {
    const float t = float(row - top) / float(std::max(bottom - top, 1));
    const float wr = (0.45f + 0.55f * (1.0f - t)) * a;
    const int32_t last = row < top + 2 ? 84 : 82;
    for (int32_t x = 80; x <= last && x < int64_t(canvas.width); ++x) {
      canvas.at(uint32_t(x), uint32_t(row)) = canvas.at(uint32_t(x), uint32_t(row)) + bracket_color * wr;
      canvas.glowAt(uint32_t(x), uint32_t(row)) =
          canvas.glowAt(uint32_t(x), uint32_t(row)) + bracket_color * (0.8f * wr);
    }
  }
}

void drawPanel(Canvas& canvas, uint32_t current, float tc) {
  // A cell shows once any step up to current has written it. Its flash is timed from the latest of
  // those steps that coloured it.
  for (uint32_t c = 0; c < screen_text.size(); ++c) {
    bool written = false;
    float tcol = 0.0f;
    bool coloured = false;
    for (uint32_t j = 0; j <= current; ++j) {
      if (trace_steps[j].screen_cell == c) written = true;
      if (trace_steps[j].color_cell == c) {
        coloured = true;
        tcol = trace_starts[j];
      }
    }
    if (!written) continue;
    const int32_t x = 8 * int32_t(c);
    // The cell's 8x8 colour area in rows 5 to 12 is blacked out first, while its glow is kept; the
    // space cell stays blank after that.
    if (int64_t(canvas.width) > x && canvas.height >= 6) clearBlock(canvas, x, x + 8, 5, 13);
    if (c == 5) continue;  // the space
    Color colour = cell_dark;
    Color glow = cell_dark_glow;
    if (coloured) {
      // A coloured cell flashes from near white back to its blue over 0.45 beats. Cells that are
      // written but never coloured stay dark.
      const float f = 1.0f - smoothstep((tc - tcol) / 0.45f);
      const float a = 0.9f * f;
      colour = {0.46f + 0.54f * a, 0.45f + 0.55f * a, 0.96f + 0.04f * a};
      glow = cell_lit_glow * (1.0f + 3.0f * f);
    }
    drawFontGlyph(font_8x8, canvas, uint8_t(screen_text[c]), x, 5, 1, colour, glow);
  }
}

void drawExecution(Canvas& canvas, float tc, float s) {
  uint32_t k = 0;
  while (k + 1 < trace_step_count && trace_starts[k + 1] <= tc) ++k;
  const float start = trace_starts[k];
  const float next = k + 1 < trace_step_count ? trace_starts[k + 1] : trace_end;
  const uint8_t li = trace_steps[k].line;
  const AsmLine& line = asm_listing[li];
  const int32_t y = lineTop(li, s);

  // The chrome sets colour, so it replaces the assembled text beneath it.
  if (line.has_code) drawGradientText(canvas, hex4(line.address).view(), 1, y);
  if (!line.bytes.empty()) drawGradientText(canvas, line.bytes, 31, y);
  drawGradientText(canvas, codePart(line.source), sourceColumn(line), y);

  if (li == 11) {
    const float left = 1.0f - std::clamp((tc - start) / std::max(next - start, 0.0001f), 0.0f, 1.0f);
    const float a = 0.85f * left * left;
    if (a > 0.004f) drawBracket(canvas, a, s);
  }
  drawPanel(canvas, k, tc);
}

}  // namespace

void drawGradientText(Canvas& canvas, std::string_view text, int32_t x, int32_t y) {
  for (int32_t r = 0; r < 7; ++r) {
    const int64_t py = int64_t(y) + r;
    if (py < 0 || py >= int64_t(canvas.height)) continue;
    // Each of the 7 glyph rows takes its own colour from the middle of chrome_ramp, from about
    // 0.31 on the top row to 0.69 on the bottom.
    const Color colour = rampColor(chrome_ramp, 0.5f + 0.45f * ((float(r) + 0.5f) / 7.0f - 0.5f));
    const Color glow = colour * 0.18f;
    for (size_t j = 0; j < text.size(); ++j) {
      const uint8_t bits = smallFontGlyph(uint8_t(text[j]))[size_t(r)];
      for (int32_t c = 0; c < 5; ++c) {
        if (!((bits >> (4 - c)) & 1u)) continue;
        const int64_t px = int64_t(x) + 6 * int64_t(j) + c;
        if (px < 0 || px >= int64_t(canvas.width)) continue;
        canvas.at(uint32_t(px), uint32_t(py)) = colour;
        canvas.glowAt(uint32_t(px), uint32_t(py)) = canvas.glowAt(uint32_t(px), uint32_t(py)) + glow;
      }
    }
  }
}

void drawAsmListing(Canvas& canvas, float v) {
  // A negative or NaN v draws nothing.
  if (!(v >= 0.0f)) return;
  const float fl = std::floor(v) + 1.0f;
  // Line floor(v) is the one being typed: v 2.5 gives 3 typed lines, capped at the listing length.
  const int32_t typed = fl >= float(asm_line_count) ? int32_t(asm_line_count) : int32_t(fl);
  const View view = listingView(v, typed, int32_t(canvas.height));

  for (int32_t i = view.first; i < view.end; ++i) {
    const int32_t y = lineTop(i, view.s);
    const bool typing = i == typed - 1;
    // d is the number of beats since the scan reached line i; until it does, the line is drawn as
    // typed.
    const float d = v - (scan_start + scan_pitch * float(i));
    if (d > 0.0f)
      drawAssembledLine(canvas, i, y, d, typing);
    else
      drawTypedLine(canvas, i, y, v, typing);
  }

  drawScanBar(canvas, (v - scan_start) / scan_pitch, view.s);

  const float tc = v - execution_start;
  if (tc > 0.0f) drawExecution(canvas, tc, view.s);

  // Before beat 19.6, once the newest line is fully typed, a cursor blinks after it during the
  // first 0.55 of each beat.
  if (v < 19.6f) {
    const AsmLine& line = asm_listing[size_t(typed - 1)];
    const int32_t length = int32_t(line.source.size());
    if (std::fmod(v, 1.0f) < 0.55f && (v - float(typed - 1)) * typing_rate >= float(length)) {
      // This row formula agrees with lineTop because s is still the whole number s0 here.
      const int32_t top = 9 * (typed - 1 - view.first) + 5;
      fillBlock(canvas, 15 + 6 * length, 20 + 6 * length, top, top + 12 - 5, end_cursor, end_cursor_glow);
    }
  }
}
