/*
 * Builds and draws the ending's two blocks of statistic and credit lines from constant StatLine
 * tables. drawStatLines first picks a font with statBlockUsesLargeFont. Then, for each line that
 * has appeared, it asks statNumberText for the line's number, which formatGrouped writes into a
 * caller-owned stack buffer. It darkens the boxes behind the prefix, number and suffix with
 * dimBehindText, and only then paints the glyphs over them. The number views point into that
 * buffer, so they must be used before it goes out of scope.
 */
#include "scenes/closing/ending_stats.h"

#include <algorithm>
#include <cstdio>

#include "engine/font.h"
#include "engine/maths.h"

namespace {

constexpr Color common_color{0.92f, 0.95f, 1.0f};
constexpr Color common_glow{0.05f, 0.06f, 0.08f};
constexpr Color number_color{1.0f, 0.45f, 0.82f};
constexpr Color number_glow{0.34f, 0.06f, 0.21f};

// The line's text and number use the shared common colours; highlight stays empty, so the
// highlight colours copied in are never drawn.
constexpr StatLine commonLine(std::string_view prefix, StatKind kind, std::string_view suffix, float appear_at,
                              uint32_t row) {
  return {prefix, suffix, {}, appear_at, row, common_color, common_glow, common_color, common_glow, uint8_t(kind)};
}

// A line with no number whose highlight word, when found in prefix, is drawn in its own colours.
constexpr StatLine highlightLine(std::string_view prefix, std::string_view highlight, float appear_at,
                                 uint32_t row, Color highlight_color, Color highlight_glow) {
  return {prefix,       {},          highlight,       appear_at,     row,
          common_color, common_glow, highlight_color, highlight_glow, uint8_t(StatKind::none)};
}

// Characters set aside for each kind's number when the block's widest line is measured.
int reservedChars(uint8_t kind) {
  // Indexed by kind & 15, so any byte stays inside the 16 entries; kinds 10 to 15 reserve nothing.
  // Example: the frames line measures 12 + 7 + 5 = 24 characters.
  constexpr int reserved[16] = {0, 10, 5, 3, 9, 5, 3, 2, 3, 1, 0, 0, 0, 0, 0, 0};
  return reserved[kind & 15];
}

float cubicEase(float age, float span) {
  // Ease-out from 0 at age 0 to 1 at age span; a negative age clamps to 0. Example: at half of
  // span, u = 0.5, giving 1 - 0.125 = 0.875.
  const float u = 1.0f - std::clamp(age / span, 0.0f, 1.0f);
  return 1.0f - u * u * u;
}

// Truncates, so the shown number reaches target only once ease is exactly 1.
uint64_t countUp(uint64_t target, float ease) { return uint64_t(double(target) * double(ease)); }

// Whole beats of a float that may be negative, NaN or far off.
uint64_t wholeBeats(float beat) {
  // The negated test also sends NaN to 0, and the 1e15 cap keeps the int64 conversion in range.
  if (!(beat > 0.0f)) return 0;
  return uint64_t(int64_t(std::min(beat, 1e15f)));
}

uint64_t saturatingProduct(uint64_t a, uint64_t b) {
  uint64_t out;
  // Clamps to UINT64_MAX instead of wrapping when the product does not fit.
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

void drawText(bool large, Canvas& canvas, std::string_view text, int32_t x, int32_t y, Color colour, Color glow) {
  // Spaces are skipped but still advance the pen by one cell, so the columns match the ones
  // dimBehindText darkens.
  const int32_t cell = large ? 8 : 6;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t ch = uint8_t(text[i]);
    if (ch == ' ') continue;
    const int32_t cx = x + cell * int32_t(i);
    if (large) {
      drawFontGlyph(font_8x11, canvas, ch, cx, y, 1, colour, glow);
    } else {
      drawSmallGlyph(canvas, ch, cx, y, 1, colour, glow);
    }
  }
}

}  // namespace

const StatLine stat_lines_first[stat_block_lines] = {
    {"DEAR HUMANS, YOU WATCHED", {}, {}, 0.0f, 0, {1.0f, 0.84f, 0.42f}, {0.2f, 0.08f, 0.0f}, common_color,
     common_glow, uint8_t(StatKind::none)},
    commonLine({}, StatKind::pixels, " PIXELS", 2.0f, 1),
    commonLine("PLACED ONTO ", StatKind::frames, " FRAMES", 4.0f, 2),
    commonLine("USING ", StatKind::grid, " ANSI CHARS", 5.0f, 3),
    commonLine("SYNCED TO ", StatKind::beats, " BEATS", 6.0f, 4),
    commonLine("IN ", StatKind::code_lines, " LINES OF VUX", 8.0f, 5),
};

const StatLine stat_lines_second[stat_block_lines] = {
    highlightLine("ALL CODE BY VESPRA CODE", "VESPRA CODE", 12.0f, 0, {0.3f, 0.82f, 1.0f}, {0.04f, 0.16f, 0.26f}),
    highlightLine("ALL MUSIC BY TULO", "TULO", 14.0f, 1, {1.0f, 0.68f, 0.22f}, {0.3f, 0.11f, 0.01f}),
    commonLine("PROMPTED INTO EXISTENCE", StatKind::none, {}, 18.0f, 3),
    commonLine("IN ", StatKind::prompts, " PROMPTS", 19.0f, 4),
    commonLine("IN ", StatKind::sessions, " SESSIONS", 20.0f, 5),
    commonLine("TULO ", StatKind::one, " PROMPT", 21.0f, 6),
};

std::string_view statNumberText(char (&buffer)[grouped_buffer_size], uint8_t kind, uint32_t width,
                                uint32_t height, uint64_t frames, bool compact, float age, float beat) {
  const uint64_t W = width, H = height;
  // Masking to 4 bits keeps the switch inside the enum's range; values 10 to 15 fall to default
  // and show nothing.
  switch (StatKind(kind & 15)) {
    case StatKind::pixels:
      // frames × width × height saturates, so a huge frame count shows UINT64_MAX rather than a
      // wrapped value.
      return formatGrouped(buffer, saturatingProduct(saturatingProduct(frames, W), H), !compact);
    case StatKind::frames:
      return formatGrouped(buffer, frames, !compact);
    case StatKind::beats:
      return formatGrouped(buffer, wholeBeats(beat), false);
    case StatKind::grid: {
      // snprintf returns the length it wanted to write, or a negative value on error, so the clamp
      // keeps the view inside the written, terminated text.
      const int n = std::snprintf(buffer, grouped_buffer_size, "%d X %d", int32_t(W), int32_t(H / 2));
      return {buffer, size_t(std::clamp(n, 0, grouped_buffer_size - 1))};
    }
    case StatKind::code_lines:
      // The counting kinds rise from 0 to their target over 2 or 3 beats of age through cubicEase.
      return formatGrouped(buffer, countUp(39713, cubicEase(age, 2.0f)), !compact);
    case StatKind::prompts:
      return formatGrouped(buffer, countUp(782, cubicEase(age, 3.0f)), false);
    case StatKind::sessions:
      return formatGrouped(buffer, countUp(82, cubicEase(age, 2.0f)), false);
    case StatKind::beats_left:
      // Beats remaining until beat 700; once past it, wholeBeats turns the negative difference
      // into 0.
      return formatGrouped(buffer, wholeBeats(700.0f - beat), false);
    case StatKind::one:
      // A string literal, so this case leaves buffer untouched.
      return "1";
    default:
      return {};
  }
}

bool statBlockUsesLargeFont(const StatLine (&lines)[stat_block_lines], int32_t rows, uint32_t width,
                            uint32_t height) {
  int64_t widest = 0;
  for (const StatLine& line : lines) {
    widest = std::max<int64_t>(widest, int64_t(line.prefix.size() + line.suffix.size()) + reservedChars(line.kind));
  }
  // The last glyph needs no spacing column. Example: 24 characters give 191 px, over the 177 cap,
  // so the 5x7 font is chosen.
  const int64_t widest_px = widest == 0 ? 0 : widest * 8 - 1;
  return widest_px <= std::min<int64_t>(width, 177) && int64_t(rows) * 12 <= int64_t(height);
}

std::string_view formatGrouped(char (&buffer)[grouped_buffer_size], uint64_t value, bool grouped) {
  // Digits from the right, so separators fall before every group of three.
  int at = grouped_buffer_size - 1;
  // Digits are written backwards from the terminator. The do-while makes 0 print as "0". Example:
  // 1234567 grouped gets a comma after the 3rd and 6th digit, giving "1,234,567". At most 20
  // digits plus 6 commas fit the 26 slots.
  buffer[at] = '\0';
  int digits = 0;
  do {
    if (grouped && digits > 0 && digits % 3 == 0) buffer[--at] = ',';
    buffer[--at] = char('0' + value % 10);
    value /= 10;
    ++digits;
  } while (value != 0);
  // The view starts at the last digit written and excludes the terminator.
  return {buffer + at, size_t(grouped_buffer_size - 1 - at)};
}

void dimBehindText(bool large, Canvas& canvas, std::string_view text, int32_t x, int32_t y, float factor) {
  const int64_t cell = large ? 8 : 6;
  const int64_t W = canvas.width, H = canvas.height;
  // Each box runs from one row above the glyph to 10 rows (large) or 7 rows below it, cut to the
  // canvas; when a box lies fully off the canvas, x0 > x1 or y0 > y1 and the loops do nothing.
  const int64_t y0 = std::max<int64_t>(int64_t(y) - 1, 0);
  const int64_t y1 = std::min<int64_t>(int64_t(y) + (large ? 10 : 7), H - 1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    const int64_t left = int64_t(x) + cell * int64_t(i);
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t x1 = std::min<int64_t>(left + cell - 1, W - 1);
    for (int64_t py = y0; py <= y1; ++py) {
      for (int64_t px = x0; px <= x1; ++px) {
        const uint64_t p = uint64_t(py) * canvas.width + uint64_t(px);
        canvas.color[p] = canvas.color[p] * factor;
        canvas.glow[p] = canvas.glow[p] * factor;
      }
    }
  }
}

void drawStatLines(Canvas& canvas, const StatLine (&lines)[stat_block_lines], int32_t rows, uint64_t frames,
                   bool compact, float alpha, float e, float beat) {
  const int64_t W = canvas.width, H = canvas.height;
  const bool large = statBlockUsesLargeFont(lines, rows, canvas.width, canvas.height);
  const int32_t cell = large ? 8 : 6;
  const int64_t line_height = large ? 12 : 9;
  // Centres rows slots vertically, counting empty ones; the result is negative when the block is
  // taller than the canvas.
  const int64_t top = (H - int64_t(rows) * line_height) / 2;

  for (const StatLine& line : lines) {
    if (line.appear_at > e) continue;
    const float age = e - line.appear_at;
    // Fades in over 0.4 beats, scaled by the block's alpha; the negated test below also skips a
    // NaN alpha.
    const float a = std::clamp(age / 0.4f, 0.0f, 1.0f) * alpha;
    if (!(a >= 0.01f)) continue;
    // Flash factor: 1.5 when the line appears, falling to 1 after one beat; it brightens colour
    // only, not glow.
    const float k = 1.0f + 0.5f * (1.0f - std::clamp(age, 0.0f, 1.0f));

    char buffer[grouped_buffer_size];
    const std::string_view number = statNumberText(buffer, line.kind, canvas.width, canvas.height, frames, compact, age, beat);
    const int64_t n = int64_t(line.prefix.size() + number.size() + line.suffix.size());
    const int64_t width = n == 0 ? 0 : n * cell - 1;
    // Centred, but never left of x = 2. Example: 160 px wide, small font, 20 characters give 119
    // px width, so x = 20.
    const int32_t x = int32_t(std::max<int64_t>((W - width) / 2, 2));
    const int32_t y = int32_t(std::clamp<int64_t>(top + line_height * int64_t(line.row), INT32_MIN, INT32_MAX));
    const int32_t number_x = x + cell * int32_t(line.prefix.size());
    const int32_t suffix_x = number_x + cell * int32_t(number.size());

    // At full alpha the boxes keep 33% of their light.
    const float f = 1.0f - 0.67f * a;
    dimBehindText(large, canvas, line.prefix, x, y, f);
    dimBehindText(large, canvas, number, number_x, y, f);
    dimBehindText(large, canvas, line.suffix, suffix_x, y, f);

    const Color colour = line.color * (k * a), glow = line.glow * a;
    // Only the first occurrence of highlight inside prefix is recoloured; if it is not found, the
    // whole prefix uses the line colours.
    const size_t at = line.highlight.empty() ? std::string_view::npos : line.prefix.find(line.highlight);
    if (at == std::string_view::npos) {
      drawText(large, canvas, line.prefix, x, y, colour, glow);
    } else {
      const size_t end = at + line.highlight.size();
      drawText(large, canvas, line.prefix.substr(0, at), x, y, colour, glow);
      drawText(large, canvas, line.highlight, x + cell * int32_t(at), y, line.highlight_color * (k * a),
               line.highlight_glow * a);
      drawText(large, canvas, line.prefix.substr(end), x + cell * int32_t(end), y, colour, glow);
    }
    drawText(large, canvas, number, number_x, y, number_color * (k * a), number_glow * a);
    drawText(large, canvas, line.suffix, suffix_x, y, colour, glow);
  }
}
