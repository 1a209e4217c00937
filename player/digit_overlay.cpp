/*
 * Turns screen cells inside a moving shape into '0' and '1' characters lit by the picture beneath
 * them. drawBinaryOverlay derives stage weights, a wandering centre and a tilt from the beat;
 * scanCells visits the cells in a box around a reference point, place maps each cell centre into
 * the 16 x 8 bitmap, and writeCell draws it. Edge distances come from an outline of the bitmap's
 * lit pixels, and the final stage blends in the heart radius from heartRadius. Both lookup tables
 * are built lazily on first use and never rebuilt.
 */
#include "player/digit_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/font.h"
#include "engine/hash.h"
#include "engine/maths.h"

namespace {

struct Edge {
  float x0, y0, x1, y1;
};

// Built once in the run, on first use; main thread only.
struct HeartRadiusTable {
  // Largest normalised heart radius seen in each of 512 equal angle bins, indexed by (atan2 + pi)
  // / two_pi.
  float bins[512] = {};
  bool built = false;
} heart_table;

struct BinaryOutline {
  // Capacity of 512 edges; add silently drops any beyond that.
  Edge edges[512];
  int count = 0;
  bool built = false;
} outline;

constexpr int bitmap_width = 16;
constexpr int bitmap_height = 8;

// "01" from the 8x8 font: '0' in columns 0..7, '1' in 8..15, bit 7 of a row the leftmost pixel.
bool bitmapPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= bitmap_width || y >= bitmap_height) return false;
  const GlyphLookup g = glyphIndex(x < 8 ? '0' : '1');
  const uint16_t row = font_8x8.glyph_rows.words[g.index * font_8x8.glyph_height + uint64_t(y)];
  return (row >> (7 - (x & 7))) & 1u;
}

// Each lit pixel adds a unit edge on every side that faces an unlit pixel or the bitmap border, so
// edges shared by two lit pixels never appear.
void buildOutline() {
  if (outline.built) return;
  outline.built = true;
  auto add = [](float x0, float y0, float x1, float y1) {
    if (outline.count < 512) outline.edges[outline.count++] = {x0, y0, x1, y1};
  };
  for (int y = 0; y < bitmap_height; ++y) {
    for (int x = 0; x < bitmap_width; ++x) {
      if (!bitmapPixel(x, y)) continue;
      const float fx = float(x), fy = float(y);
      if (!bitmapPixel(x - 1, y)) add(fx, fy, fx, fy + 1.0f);
      if (!bitmapPixel(x + 1, y)) add(fx + 1.0f, fy, fx + 1.0f, fy + 1.0f);
      if (!bitmapPixel(x, y - 1)) add(fx, fy, fx + 1.0f, fy);
      if (!bitmapPixel(x, y + 1)) add(fx, fy + 1.0f, fx + 1.0f, fy + 1.0f);
    }
  }
}

// Squared distance. The clamps are well formed because every edge is axis-aligned with x0 <= x1
// and y0 <= y1.
float edgeDistance(const Edge& e, float u, float v) {
  const float qx = std::clamp(u, e.x0, e.x1);
  const float qy = std::clamp(v, e.y0, e.y1);
  const float dx = u - qx, dy = v - qy;
  return dx * dx + dy * dy;
}

enum class EdgeSide { all, left, right };

// left keeps edges whose midpoint is at most 8 (the '0' half) and right keeps those at least 8; a
// vertical edge on column 8 counts for both sides. With no edges the result stays 1e9.
float outlineDistance(float u, float v, EdgeSide side) {
  buildOutline();
  float best = 1e9f;
  for (int i = 0; i < outline.count; ++i) {
    const Edge& e = outline.edges[i];
    const float mid = (e.x0 + e.x1) / 2.0f;
    if ((side == EdgeSide::left && mid > 8.0f) || (side == EdgeSide::right && mid < 8.0f)) continue;
    best = std::min(best, edgeDistance(e, u, v));
  }
  return best;
}

// Samples 4096 points of the parametric heart and divides each radius by 17. Empty bins then copy
// their lower neighbour; the second pass reaches bins near 0 whose wrap-around neighbour 511 was
// still empty in the first.
void buildHeartTable() {
  if (heart_table.built) return;
  heart_table.built = true;
  float* bins = heart_table.bins;
  for (int i = 0; i < 4096; ++i) {
    const float th = float(i) * two_pi / 4096.0f;
    const float s = std::sin(th);
    const float x = 16.0f * (s * s * s);
    const float y = 13.0f * std::cos(th) - 5.0f * std::cos(2.0f * th) - 2.0f * std::cos(3.0f * th) -
                    std::cos(4.0f * th);
    const float r = std::sqrt(x * x + y * y) / 17.0f;
    // atan2 == pi would give bin 512, so it is clamped to 511.
    const float at = std::floor((std::atan2(y, x) + pi) / two_pi * 512.0f);
    const int bin = std::min(int32_t(at), 511);
    bins[bin] = std::max(bins[bin], r);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 512; ++i) {
      if (bins[i] == 0.0f) bins[i] = bins[(i + 511) % 512];
    }
  }
}

struct Vec {
  float x, y;
};

// Where a cell's centre lands in bitmap space for one stage.
struct GlyphSpace {
  Vec g;       // reference point in pixels
  float sc;    // pixels per bitmap unit
  float u0;    // bitmap column of the reference point
  float s_rho, c_rho;
  int u_lo, u_hi;  // the bitmap columns this stage may light
};

struct CellPlace {
  float px, py, u, v;
  bool lit;
};

// Rows are two pixels tall, so row r's centre sits at pixel y 2r + 1. The offset is rotated by
// rho, divided by sc and shifted so that the reference point lands at (u0, 4), the bitmap's
// vertical middle.
CellPlace place(const GlyphSpace& s, int64_t x, int64_t r) {
  CellPlace c;
  c.px = float(x) + 0.5f - s.g.x;
  c.py = float(2 * r + 1) - s.g.y;
  c.u = (c.py * s.s_rho + c.px * s.c_rho) / s.sc + s.u0;
  c.v = (c.py * s.c_rho - c.px * s.s_rho) / s.sc + 4.0f;
  c.lit = c.u >= float(s.u_lo) && c.u < float(s.u_hi) && c.v >= 0.0f && c.v < 8.0f &&
          bitmapPixel(int32_t(c.u), int32_t(c.v));
  return c;
}

// A float bound turned into a cell index, held to [lo, hi] first so huge or NaN values stay defined.
int64_t boundIndex(float v, int64_t lo, int64_t hi) {
  // NaN fails both tests and returns lo. For example, v = -3.5 with lo = 0 gives 0.
  if (!(v > float(lo))) return lo;
  if (!(v < float(hi))) return hi;
  return int64_t(int32_t(v));
}

// The cell's upper pixel takes the glyph and the light of both pixels; the lower one goes black.
void writeCell(Surface& s, int64_t x, int64_t r, float value) {
  // Cells whose pixel pair would pass the bottom are skipped, so an odd last pixel row is never
  // touched.
  const int64_t W = int64_t(s.width), H = int64_t(s.height);
  if (r >= H / 2 || x >= W || 2 * r + 1 >= H) return;
  const uint64_t up = uint64_t(2 * r) * s.width + uint64_t(x);
  const uint64_t lo = up + s.width;
  const Rgb8 U = s.opacity[up] ? s.rgb[up] : Rgb8{};
  const Rgb8 L = s.opacity[lo] ? s.rgb[lo] : Rgb8{};
  // The two pixels' channels are summed, scaled by f and capped at 255; smaller values, near the
  // outline, use a smaller f.
  const float f = 1.125f * smoothstep(value / 3.0f);
  auto channel = [f](uint8_t a, uint8_t b) {
    const float v = float(int32_t(a) + int32_t(b)) * f;
    return uint8_t(std::min(int32_t(v), 255));
  };
  s.rgb[up] = {channel(U.r, L.r), channel(U.g, L.g), channel(U.b, L.b)};
  // The digit is hashed from the cell's coordinates, so a given cell always shows the same
  // character.
  const uint32_t h = lowbias32((uint32_t(x) * 0x9E3779B1u) ^ (uint32_t(r) * 0x85EBCA77u));
  s.glyphs[up] = uint32_t('0') + (h & 1u);
  s.opacity[up] = 255;
  s.rgb[lo] = Rgb8{};
}

// Calls visit(x, r) for every cell whose centre may lie within reach of g.
template <class Visit>
void scanCells(const Surface& s, Vec g, float reach, Visit visit) {
  const int64_t W = int64_t(s.width), rows = int64_t(s.height) / 2;
  const int64_t r0 = boundIndex(std::floor((g.y - reach) / 2.0f), 0, rows);
  // The upper bounds are exclusive. The -1 floor lets a box lying wholly above or left of the
  // screen give an empty range: g.x + reach = -3 makes x1 = 0.
  const int64_t r1 = std::min(boundIndex(std::ceil((g.y + reach) / 2.0f), -1, rows) + 1, rows);
  const int64_t x0 = boundIndex(std::floor(g.x - reach), 0, W);
  const int64_t x1 = std::min(boundIndex(std::ceil(g.x + reach), -1, W) + 1, W);
  for (int64_t r = r0; r < r1; ++r) {
    for (int64_t x = x0; x < x1; ++x) visit(x, r);
  }
}

}  // namespace

float heartRadius(const HeartPulseShape& P, float t, float angle) {
  // The periods are held to at least 0.5 so the divisions stay finite. beat_pop decays within each
  // two-unit span of t.
  float s = P.scale * P.size * (1.0f + P.pulse_amount * std::sin(two_pi * t / std::max(P.pulse_period, 0.5f)));
  if (P.beat_pop > 0.0f) s *= 1.0f + P.beat_pop * std::exp(-6.0f * (t / 2.0f - std::floor(t / 2.0f)));
  buildHeartTable();
  // The angle is negated, shifted by pi, rotated by the wobble and wrapped into [0, 1).
  const float a =
      (P.wobble_amount * std::sin(two_pi * t / std::max(P.wobble_period, 0.5f)) - angle + pi) / two_pi;
  const float f = (a - std::floor(a)) * 512.0f;
  // Guards the index against NaN or infinite input.
  const int32_t index = f >= 0.0f && f < 512.0f ? std::min(int32_t(f), 511) : 0;
  return s * heart_table.bins[index];
}

float binaryOutlineDistance(float u, float v) { return outlineDistance(u, v, EdgeSide::all); }

void drawBinaryOverlay(Surface& surface, float t) {
  // lb counts beats from 292. Y is the overall envelope, m merges the two digits, c blends in the
  // heart, and z pulls the centre to mid-screen.
  const float lb = t / seconds_per_beat - 292.0f;
  const float Y = smoothstep(lb - 16.0f) * (1.0f - smoothstep(lb - 59.0f));
  if (!(Y > 0.003f)) return;
  if (surface.width == 0 || surface.height < 2) return;
  const float m = smoothstep((lb - 36.0f) / 2.0f);
  const float c = smoothstep((lb - 56.0f) / 3.0f);
  const float z = smoothstep((lb - 50.0f) / 4.0f);
  const float a = (lb - 16.0f) * two_pi / 16.0f;
  const float rho = 0.14f * std::sin(two_pi * lb / 8.0f);
  const float s_rho = std::sin(rho), c_rho = std::cos(rho);
  const float k = 15.0f * Y * (1.0f + 0.12f * std::exp(-6.0f * frac(lb / 2.0f)));

  const float W = float(surface.width), H = float(surface.height);
  const float g = two_pi * lb / 32.0f;
  // The centre wanders on sums of sines, kept 8 pixels inside each edge.
  Vec C{(0.5f + 0.33f * std::sin(g + 0.7f) + 0.14f * std::sin(1.4142f * g + 3.9f)) * (W - 16.0f) + 8.0f,
        (0.5f + 0.31f * std::sin(0.7861f * g + 5.1f) + 0.15f * std::sin(1.2337f * g + 1.9f)) * (H - 16.0f) + 8.0f};
  C = {C.x + (W / 2.0f - C.x) * z, C.y + (H / 2.0f - C.y) * z};

  // The split stage draws '0' and '1' in separate passes. Each reference point slides from an
  // orbit point toward one side of C, and k2 shrinks from 25k/15 at m = 0 to k at m = 1.
  if (1.0f - m > 0.003f) {
    const float k2 = (10.0f * (1.0f - m) + 15.0f) * k / 15.0f;
    if (k <= 0.5f || k2 <= 0.5f) return;
    const float reach = 1.42f * k2 + 2.0f;
    const Vec O1{W / 2.0f + 65.0f * std::cos(5.0f * pi / 4.0f - a), H / 2.0f + 35.0f * std::sin(5.0f * pi / 4.0f - a)};
    const Vec O2{W / 2.0f + 65.0f * std::cos(9.0f * pi / 4.0f - a), H / 2.0f + 35.0f * std::sin(9.0f * pi / 4.0f - a)};
    const Vec P0{C.x - k * c_rho, C.y - k * s_rho};
    const Vec P1{C.x + k * c_rho, C.y + k * s_rho};
    // u0 values of 4 and 12 place each reference point at the middle of its own glyph, and
    // u_lo/u_hi stop a pass from lighting the other digit.
    const GlyphSpace passes[2] = {
        {{P0.x + (O1.x - P0.x) * (1.0f - m), P0.y + (O1.y - P0.y) * (1.0f - m)}, k2 / 4.0f, 4.0f, s_rho, c_rho, 0, 8},
        {{P1.x + (O2.x - P1.x) * (1.0f - m), P1.y + (O2.y - P1.y) * (1.0f - m)}, k2 / 4.0f, 12.0f, s_rho, c_rho, 8, 16},
    };
    for (int p = 0; p < 2; ++p) {
      const GlyphSpace& space = passes[p];
      const EdgeSide side = p == 0 ? EdgeSide::left : EdgeSide::right;
      scanCells(surface, space.g, reach, [&](int64_t x, int64_t r) {
        const CellPlace cell = place(space, x, r);
        if (cell.px * cell.px + cell.py * cell.py > reach * reach || !cell.lit) return;
        // sqrt gives bitmap units; multiplying by sc turns them into pixels.
        writeCell(surface, x, r, std::sqrt(outlineDistance(cell.u, cell.v, side)) * space.sc);
      });
    }
    return;
  }

  const float reach = 15.0f * Y * 1.12f * 2.24f;
  const GlyphSpace space{C, k / 4.0f, 8.0f, s_rho, c_rho, 0, 16};
  // In field order: scale 15, pulse_amount 0, pulse_period 12, beat_pop 0.12, wobble_amount 0.14,
  // wobble_period 8, size Y.
  const HeartPulseShape heart{15.0f, 0.0f, 12.0f, 0.12f, 0.14f, 8.0f, Y};
  scanCells(surface, C, reach, [&](int64_t x, int64_t r) {
    const CellPlace cell = place(space, x, r);
    const float dist = std::sqrt(cell.px * cell.px + cell.py * cell.py);
    if (!(dist <= reach)) return;
    // Before the heart blend begins, only lit cells are drawn, with the squared bitmap distance as
    // their value.
    if (c <= 0.003f) {
      if (k <= 0.5f || !cell.lit) return;
      writeCell(surface, x, r, binaryOutlineDistance(cell.u, cell.v));
      return;
    }
    // sd is positive inside the glyph and negative outside, or -1e9 when the glyph is too small to
    // draw. V weighs the heart margin against sd by c, so at c = 1 only the heart shape decides.
    float sd = -1e9f;
    if (k > 0.5f) {
      const float d2 = binaryOutlineDistance(cell.u, cell.v);
      sd = cell.lit ? d2 : -d2;
    }
    const float V = c * (heartRadius(heart, lb, std::atan2(cell.py, cell.px)) - dist) + (1.0f - c) * sd;
    if (V > 0.0f) writeCell(surface, x, r, V);
  });
}
