/*
 * Builds the raster-bar scene's colour and shape tables at compile time. Small templates mirror,
 * fold, dither and join colour lists into bar ramps and stage gradients. The ball animation is
 * parsed from ASCII art into frame grids, and five eight-row bands make a 40-row raster gradient.
 * Each builder throws on malformed input, and because the results are constexpr or constinit, the
 * throw becomes a compile error. The exported names at the end copy or refer to these tables,
 * beside boot character sets, tile bitmaps, ball colours and scroller text.
 */
#include <array>

#include "assets/raster_bars_tables.h"

namespace {

using Ramp7 = std::array<Color, 7>;

// Stops, the white centre, then the stops again outward.
template <size_t K>
constexpr std::array<Color, 2 * K + 1> mirrored(const std::array<Color, K>& stops) {
  // Example with K = 3: s0 s1 s2 W s2 s1 s0, seven entries, with both outermost stops shown.
  std::array<Color, 2 * K + 1> out{};
  for (size_t i = 0; i < K; ++i) {
    out[i] = stops[i];
    out[2 * K - i] = stops[i];
  }
  out[K] = palette_white;
  return out;
}

// Stops 0 .. K-1, white, then K-1 down to 1: the outermost stop shows on one side only.
template <size_t K>
constexpr std::array<Color, 2 * K> gradient(const std::array<Color, K>& stops) {
  // Example with K = 10, which gives 20 entries: s0..s9 at 0..9, white at 10, and s9 down to s1 at
  // 11..19. The second loop starts at i = 1, so s0 appears once.
  std::array<Color, 2 * K> out{};
  for (size_t i = 0; i < K; ++i) out[i] = stops[i];
  out[K] = palette_white;
  for (size_t i = 1; i < K; ++i) out[2 * K - i] = stops[i];
  return out;
}

// Maps one letter to a palette colour. Case matters: upper case picks the lighter shade (G, R) or
// white (W).
constexpr Color ditherColor(char letter) {
  switch (letter) {
    case 'b': return palette_blue;
    case 'l': return palette_light_blue;
    case 'c': return palette_cyan;
    case 'g': return palette_green;
    case 'G': return palette_light_green;
    case 'y': return palette_yellow;
    case 'o': return palette_orange;
    case 'n': return palette_brown;
    case 'r': return palette_red;
    case 'R': return palette_light_red;
    case 'p': return palette_purple;
    case 'W': return palette_white;
  }
  // Reached for any other letter, and in the constexpr dither tables that stops compilation.
  throw "unknown dither letter";
}

// One palette letter a stop.
template <size_t N>
constexpr std::array<Color, N> dither(std::string_view letters) {
  // The string must hold exactly N letters, so a letter too many or too few fails the build.
  if (letters.size() != N) throw "dither length differs from its stop count";
  std::array<Color, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = ditherColor(letters[i]);
  return out;
}

// Concatenates a then b; nested calls build the triple bar from five pieces.
template <size_t A, size_t B>
constexpr std::array<Color, A + B> join(const std::array<Color, A>& a, const std::array<Color, B>& b) {
  std::array<Color, A + B> out{};
  for (size_t i = 0; i < A; ++i) out[i] = a[i];
  for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// Ramps 0, 2, 3 and 5 hold seven colours and ramps 1 and 4 hold five. Each rises to white at its
// centre and falls back.
constexpr Ramp7 bar_ramp_0 = {palette_blue, palette_light_blue, palette_cyan, palette_white,
                              palette_cyan, palette_light_blue, palette_blue};
constexpr std::array<Color, 5> bar_ramp_1 = {palette_green, palette_light_green, palette_white,
                                             palette_light_green, palette_green};
constexpr Ramp7 bar_ramp_2 = {palette_brown, palette_orange, palette_yellow, palette_white,
                              palette_yellow, palette_orange, palette_brown};
constexpr Ramp7 bar_ramp_3 = {palette_blue, palette_green, palette_light_green, palette_white,
                              palette_light_green, palette_green, palette_blue};
constexpr std::array<Color, 5> bar_ramp_4 = {palette_blue, palette_cyan, palette_white,
                                             palette_cyan, palette_blue};
constexpr Ramp7 bar_ramp_5 = {palette_dark_grey, palette_grey, palette_light_grey, palette_white,
                              palette_light_grey, palette_grey, palette_dark_grey};

// mirrored<3> turns three stops into seven colours that rise to white and fall back.
constexpr Ramp7 lead_in_blue = mirrored<3>(
    {{{0.18f, 0.15f, 0.42f}, {0.3151f, 0.3682f, 0.6642f}, {0.3933f, 0.6967f, 0.8167f}}});
constexpr Ramp7 lead_in_green = mirrored<3>(
    {{{0.11f, 0.22f, 0.36f}, {0.2016f, 0.4069f, 0.4298f}, {0.39f, 0.73f, 0.4f}}});
constexpr Ramp7 lead_in_gold = mirrored<3>(
    {{{0.29f, 0.16f, 0.08f}, {0.4993f, 0.3218f, 0.1502f}, {0.77f, 0.6133f, 0.28f}}});

// gradient<10> yields 20 colours; the darkest stop shows only at the start.
constexpr auto stage_blue = gradient<10>({{
    {0.18f, 0.15f, 0.42f}, {0.2345f, 0.2045f, 0.5018f}, {0.2891f, 0.2591f, 0.5836f},
    {0.3107f, 0.3393f, 0.6453f}, {0.324f, 0.426f, 0.702f}, {0.3373f, 0.5127f, 0.7587f},
    {0.3691f, 0.6209f, 0.7955f}, {0.4055f, 0.7345f, 0.8273f}, {0.4467f, 0.8067f, 0.8667f},
    {0.4911f, 0.8511f, 0.9111f},
}});
constexpr auto stage_green = gradient<10>({{
    {0.11f, 0.22f, 0.36f}, {0.1327f, 0.2655f, 0.4055f}, {0.1555f, 0.3109f, 0.4509f},
    {0.1893f, 0.3813f, 0.4387f}, {0.226f, 0.458f, 0.412f}, {0.2627f, 0.5347f, 0.3853f},
    {0.3355f, 0.6482f, 0.3909f}, {0.4173f, 0.7709f, 0.4045f}, {0.4833f, 0.8467f, 0.4333f},
    {0.5389f, 0.8911f, 0.4722f},
}});
constexpr auto stage_gold = gradient<10>({{
    {0.29f, 0.16f, 0.08f}, {0.3491f, 0.2009f, 0.0982f}, {0.4082f, 0.2418f, 0.1164f},
    {0.476f, 0.3007f, 0.1413f}, {0.546f, 0.364f, 0.168f}, {0.616f, 0.4273f, 0.1947f},
    {0.7064f, 0.5345f, 0.2436f}, {0.8018f, 0.6527f, 0.2982f}, {0.8667f, 0.74f, 0.3467f},
    {0.9111f, 0.8067f, 0.3911f},
}});
// One stop per letter, so these stages hold 26, 21, 25, 21 and 36 colours. W letters place white
// among the shades, as in the blue stage's WcWW near its middle.
constexpr auto stage_blue_dither = dither<26>("bblbllclccWcWWcWcclcllblbb");
constexpr auto stage_red_dither = dither<21>("rrRrRRRWRyWyRWRRRrRrr");
constexpr auto stage_brown_dither = dither<25>("nnnonooyoyWyWyWyoyoononnn");
constexpr auto stage_blue_green_dither = dither<21>("bblbggGgGWGWGgGggblbb");
constexpr auto stage_rainbow_dither = dither<36>("rrorooyoyyWyGGgGggcgccWclcllblbbpbpp");

// Eleven colours, from mirrored<5>.
constexpr auto triple_small = mirrored<5>({{{0.19f, 0.16f, 0.44f},
                                             {0.286f, 0.248f, 0.576f},
                                             {0.335f, 0.41f, 0.705f},
                                             {0.3796f, 0.6043f, 0.8109f},
                                             {0.46f, 0.8086f, 0.86f}}});
// Thirty-three colours, from mirrored<16>.
constexpr auto triple_large = mirrored<16>({{
    {0.19f, 0.16f, 0.44f}, {0.22f, 0.1875f, 0.4825f}, {0.25f, 0.215f, 0.525f},
    {0.28f, 0.2425f, 0.5675f}, {0.31f, 0.27f, 0.61f}, {0.3204f, 0.3283f, 0.6496f},
    {0.3308f, 0.3867f, 0.6892f}, {0.3413f, 0.445f, 0.7287f}, {0.3517f, 0.5033f, 0.7683f},
    {0.3649f, 0.5636f, 0.8027f}, {0.3893f, 0.6315f, 0.8163f}, {0.4138f, 0.6995f, 0.8299f},
    {0.4383f, 0.7674f, 0.8435f}, {0.4663f, 0.8139f, 0.8663f}, {0.4975f, 0.8407f, 0.8975f},
    {0.5725f, 0.8833f, 0.9433f},
}});
// Three value-initialised colours that separate the bars.
constexpr std::array<Color, 3> triple_gap = {};
// 11 + 3 + 33 + 3 + 11 = 61, which the static_assert below checks.
constexpr auto stage_triple_bar =
    join(join(join(join(triple_small, triple_gap), triple_large), triple_gap), triple_small);
static_assert(stage_triple_bar.size() == 61);

// Frames 0..6 of the ball from their first drawn row (. nothing, s shade, c ball, h highlight);
// frames 7..11 play 5 down to 1 again.
struct BallArt {
  // The frame row where the art's first line lands. Rows above it and past its last line stay 0.
  uint32_t first_row;
  std::string_view rows;
};

// Each raw string opens with a newline, giving an empty first line that the parser skips. Every
// line is 17 characters. first_row moves up as frames grow: frame 0 fills rows 5..11, while frame
// 5 fills rows 1..15.
constexpr BallArt ball_art[7] = {
    {5, R"(
......chhhs......
.....hhhhchs.....
.....hhhchcc.....
.....hhhhccs.....
.....hccccss.....
.....scccscs.....
......scsss......)"},
    {4, R"(
.......sss.......
......hhhhc......
.....hhhhchs.....
....shhhchccs....
....shhhhccss....
....shccccsss....
.....ccccscs.....
......scsss......
.......sss.......)"},
    {4, R"(
......shhcs......
.....hhhhhcc.....
....shhhhchcs....
....chhhchccs....
....hhhhhcccc....
....chchccscs....
....schccccss....
.....cscssss.....
......sscss......)"},
    {3, R"(
......shccs......
.....hhhhhhc.....
....hhhhhhccs....
...shhhhhchccs...
...hhhhhchccss...
...chhhhhccccs...
...cchchccccss...
...shchccccscs...
....scccscsss....
.....scscscs.....
......sssss......)"},
    {2, R"(
......sshss......
....shhhhhccs....
...shhhhhhhccs...
...hhhhhhhcccc...
..shhhhhhchccss..
..shhhhhchccscs..
..hhhhhhhchccsc..
..shchchccccscs..
..schchccccccss..
...cccccscscss...
...scccccscscs...
....scscscsss....
......sscss......)"},
    {1, R"(
.......sss.......
.....shhhchs.....
...schhhhhccss...
...hhhhhhhhchc...
..shhhhhhhccccs..
..hhhhhhhchcccc..
.schhhhhchccscss.
.shhhhhhhchccccs.
.schchchccccscss.
..cchchccccccsc..
..scccccscscsss..
...scccccccscs...
...sscscscssss...
.....scscscs.....
.......sss.......)"},
    {1, R"(
......sssss......
....shhhhchcs....
...shhhhhhchss...
..shhhhhhhhchcs..
..chhhhhhhccccs..
.shhhhhhhchccccs.
.schhhhhchccccss.
.shhhhhhhchccccs.
.schchchccccscss.
.scchchccccccscs.
..scccccccscsss..
..sccccccccscss..
...sscscscssss...
....sscscscss....
......sssss......)"},
};

struct BallFrames {
  BallFrame frames[ball_frame_count];
};

// Pixel codes are 0 empty, 1 shade, 2 ball and 3 highlight; any other character throws.
constexpr uint8_t ballCode(char c) {
  switch (c) {
    case '.': return 0;
    case 's': return 1;
    case 'c': return 2;
    case 'h': return 3;
  }
  throw "unknown ball code";
}

constexpr BallFrames makeBallFrames() {
  BallFrames out{};
  for (uint32_t f = 0; f < 7; ++f) {
    // Takes one line at a time. On the last line find returns npos, so substr keeps the rest, rest
    // becomes empty and the loop ends.
    std::string_view rest = ball_art[f].rows;
    uint32_t row = ball_art[f].first_row;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      // Skips the leading empty line so that it does not use up a row.
      if (line.empty()) continue;
      // A line of the wrong width, or one past the last row, throws. At compile time this rejects
      // art that would not fit the grid.
      if (line.size() != ball_frame_size || row >= ball_frame_size) throw "ball art off its grid";
      for (uint32_t x = 0; x < ball_frame_size; ++x) out.frames[f][row][x] = ballCode(line[x]);
      ++row;
    }
  }
  // Frame f copies frame ball_frame_count - f, so the later frames play back toward frame 1. The
  // last frame repeats frame 1 and frame 0 is never repeated.
  for (uint32_t f = 7; f < ball_frame_count; ++f) {
    for (uint32_t y = 0; y < ball_frame_size; ++y) {
      for (uint32_t x = 0; x < ball_frame_size; ++x) {
        out.frames[f][y][x] = out.frames[ball_frame_count - f][y][x];
      }
    }
  }
  return out;
}

// constinit forces constant initialisation, so the table is filled before any dynamic initialiser
// could read it through ball_frames.
constinit const BallFrames ball_frame_table = makeBallFrames();

// Five bands of eight rows: dark, mid, light, near white, light, mid, dark, near black.
constexpr std::array<Color, 8> gradientBand(Color dark, Color mid, Color light) {
  // Only dark, mid and light vary by band; the near-white and near-black rows are the same in all
  // five.
  return {dark, mid, light, Color{0.97f, 0.97f, 0.97f}, light, mid, dark, Color{0.05f, 0.05f, 0.07f}};
}

struct RasterGradient {
  Color colors[40];
};

constexpr RasterGradient makeRasterGradient() {
  const std::array<Color, 8> bands[5] = {
      gradientBand({0.207f, 0.157f, 0.474f}, {0.424f, 0.369f, 0.71f}, {0.533f, 0.494f, 0.796f}),
      gradientBand({0.42f, 0.16f, 0.31f}, {0.7f, 0.32f, 0.49f}, {0.88f, 0.5f, 0.64f}),
      gradientBand({0.42f, 0.31f, 0.14f}, {0.69f, 0.55f, 0.26f}, {0.86f, 0.73f, 0.42f}),
      gradientBand({0.15f, 0.38f, 0.36f}, {0.33f, 0.6f, 0.56f}, {0.55f, 0.8f, 0.74f}),
      gradientBand({0.35f, 0.2f, 0.52f}, {0.55f, 0.34f, 0.72f}, {0.74f, 0.52f, 0.88f}),
  };
  RasterGradient out{};
  for (size_t b = 0; b < 5; ++b) {
    // Band b fills entries b*8 to b*8+7. For example, band 2's near-white row is entry 19.
    for (size_t i = 0; i < 8; ++i) out.colors[b * 8 + i] = bands[b][i];
  }
  return out;
}

constinit const RasterGradient raster_gradient_table = makeRasterGradient();

// The text opens with a run of spaces. The static_assert pins the length at 130, so any edit must
// keep that count.
constexpr std::string_view scroller_text_chars =
    "                     WE SAW ALL YOUR DEMOS       "
    "YOU PAINTED WITH THE SCANLINE ITSELF ... WE SAVED ALL YOUR COLORS,8,1            ";
static_assert(scroller_text_chars.size() == 130);

}  // namespace

const std::string_view boot_tile_chars = "XZWMKAEONSRT0123456789?+-/():;.,";
// A digit's index equals its value, 0..15.
const std::string_view boot_hex_digits = "0123456789ABCDEF";

// One byte per row, with high bits on the left as in block_patterns: row 1 (0x6c) draws the two
// lobes and row 7 (0x10) the point.
const TileBitmap heart_bitmap = {0x00, 0x6c, 0xfe, 0xfe, 0xfe, 0x7c, 0x38, 0x10};

const TileBitmap block_patterns[12] = {
    {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa},  // checkerboard
    {0x00, 0x00, 0x00, 0x00, 0x55, 0xaa, 0x55, 0xaa},  // lower half checkerboard
    {0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc},  // vertical stripes
    {0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00},  // horizontal stripes
    {0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0},  // left half
    {0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff},  // lower half
    {0xc0, 0x60, 0x30, 0x18, 0x0c, 0x06, 0x03, 0x01},  // diagonal
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross
    {0x3c, 0x7e, 0xe7, 0xc3, 0xc3, 0xe7, 0x7e, 0x3c},  // ring
    {0x18, 0x18, 0x18, 0xff, 0xff, 0x18, 0x18, 0x18},  // plus
    {0x01, 0x03, 0x07, 0x0f, 0x1f, 0x3f, 0x7f, 0xff},  // triangle
    {0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24},  // diagonal hatch
};

const BarRamp bar_ramps[6] = {bar_ramp_0, bar_ramp_1, bar_ramp_2,
                              bar_ramp_3, bar_ramp_4, bar_ramp_5};
const BarRamp ramp_blue = lead_in_blue;
const BarRamp ramp_green = lead_in_green;
const BarRamp ramp_gold = lead_in_gold;

// The stage colour lists differ in length: 20, 20, 20, 26, 21, 25, 21, 36 and 61 entries. Their
// third values rise from -99 to 24 in table order.
const BarStage bar_stages[9] = {
    {stage_blue, 0, -99.0f, 1.0f, 0.15f, 0},
    {stage_green, 0, 6.0f, 2.0f, 0.15f, 1},
    {stage_gold, 0, 8.0f, 2.0f, 0.15f, 1},
    {stage_blue_dither, 0, 12.0f, 1.5f, 0.11f, 1},
    {stage_red_dither, 0, 18.0f, 1.0f, 0.11f, 0},
    {stage_brown_dither, 0, 19.0f, 1.0f, 0.11f, 0},
    {stage_blue_green_dither, 0, 20.0f, 1.0f, 0.11f, 0},
    {stage_rainbow_dither, 25, 21.0f, 1.5f, 0.11f, 0},
    {stage_triple_bar, 0, 24.0f, 2.0f, 0.15f, 0},
};

// A reference to the constinit table's array, so the frames are used in place rather than copied.
const BallFrame (&ball_frames)[ball_frame_count] = ball_frame_table.frames;

const Color ball_colors[8] = {
    {0.533f, 0.494f, 0.796f}, {0.416f, 0.749f, 0.776f}, {0.604f, 0.886f, 0.608f},
    {0.788f, 0.831f, 0.529f}, {0.796f, 0.494f, 0.459f}, {0.627f, 0.341f, 0.639f},
    {0.537f, 0.537f, 0.537f}, {0.361f, 0.671f, 0.369f},
};

// Views the constexpr text, so it has the same 130 characters.
const std::string_view scroller_text = scroller_text_chars;
// Seven values are given and the other 16 entries are zero-initialised. The profile rises 1..4 and
// falls back to 1 over its first seven entries.
const uint8_t stretch_profile[23] = {1, 2, 3, 4, 3, 2, 1};
// Refers to the 40 colours built by makeRasterGradient, in band order.
const Color (&raster_gradient)[40] = raster_gradient_table.colors;
