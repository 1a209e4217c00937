/*
 * Draws logo reveals over the canvas. For each picture slot a field is built from the picture's
 * coverage: a signed distance by two-sweep offset propagation, a 7 × 7 openness and a per-column
 * tint. The field is rebuilt only when the slot's picture changes. drawLogoReveal maps each canvas
 * pixel to a picture cell and sweeps a neon front across the columns in eased one-beat steps,
 * masking what the front has not reached yet. On top of that it adds soft glow at the front, an
 * optional out sweep, a flash around end_beat and sparks along the path. The coverage and offset
 * planes are file-level and reused by every build, so distanceTransform reads whatever coverage
 * the last build left.
 */
#include "scenes/middle/logo_reveal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/hash.h"
#include "engine/maths.h"
#include "engine/pictures.h"

const LogoReveal logo_reveals[2] = {
    {
        .start_beat = 228.0f,
        .wipe_beats = 2.0f,
        .wipe_exponent = 1.6f,
        .end_beat = 240.0f,
        .flash_rise = 0.8f,
        .flash_fall = 0.9f,
        .mask_strength = 1.0f,
        .edge_inner = 0.6f,
        .edge_outer = 5.9f,
        .beat_glow = 0.6f,
        .neon_color_strength = 1.35f,
        .neon_glow_strength = 0.22f,
        .twinkle_low = 0.36f,
        .twinkle_high = 0.68f,
        .neon_decay = 3.2f,
        .twinkle_amount = 0.16f,
        .white_hot = 0.6f,
        .soft_core = 3.0f,
        .soft_whiten = 1.0f,
        .soft_inner_glow = 2.2f,
        .soft_outer_glow = 0.45f,
        .soft_jitter = 0.55f,
        .spark_count = 170,
        .spark_life = 1.2f,
        .spark_spread = 30.0f,
        .spark_glow = 0.7f,
        .out_beat = 238.0f,
        .out_beats = 4.0f,
        .out_exponent = 1.0f,
        .out_inner = 1.2f,
        .out_outer = 18.0f,
        .out_decay = 3.0f,
        .out_fade = 1.2f,
        .out_lead = 8.0f,
        .out_color_strength = 0.55f,
        .out_soft_gain = 0.55f,
        .out_white_hot = 0.12f,
        .out_glow_factor = 0.9f,
        .restore_beats = 2.5f,
        .flash_white = 0.0f,
        .flash_glow = 0.0f,
        .slot = 1,
        .reverse = false,
    },
    {
        .start_beat = 266.0f,
        .wipe_beats = 0.0f,
        .wipe_exponent = 1.6f,
        .end_beat = 278.0f,
        .flash_rise = 0.8f,
        .flash_fall = 0.01f,
        .mask_strength = 0.0f,
        .edge_inner = 0.6f,
        .edge_outer = 5.9f,
        .beat_glow = 0.6f,
        .neon_color_strength = 1.35f,
        .neon_glow_strength = 0.22f,
        .twinkle_low = 0.36f,
        .twinkle_high = 0.68f,
        .neon_decay = 0.001f,
        .twinkle_amount = 0.16f,
        .white_hot = 0.6f,
        .soft_core = 3.0f,
        .soft_whiten = 1.0f,
        .soft_inner_glow = 2.2f,
        .soft_outer_glow = 0.45f,
        .soft_jitter = 0.55f,
        .spark_count = 0,
        .spark_life = 1.2f,
        .spark_spread = 30.0f,
        .spark_glow = 0.7f,
        .out_beat = 0.0f,
        .out_beats = 4.0f,
        .out_exponent = 1.0f,
        .out_inner = 1.2f,
        .out_outer = 18.0f,
        .out_decay = 3.0f,
        .out_fade = 1.2f,
        .out_lead = 8.0f,
        .out_color_strength = 0.55f,
        .out_soft_gain = 0.55f,
        .out_white_hot = 0.12f,
        .out_glow_factor = 0.9f,
        .restore_beats = 2.5f,
        .flash_white = 0.0f,
        .flash_glow = 1.5f,
        .slot = 1,
        .reverse = false,
    },
};

namespace {

constexpr float soft_width = 2.55f;
// The soft glow's Gaussian width, and its cut-off at three widths (3 × 2.55).
constexpr float soft_reach = 7.65f;
// The front starts and ends this many columns beyond the picture, so its travel is n + 18.
constexpr float front_margin = 9.0f;
constexpr Color neon_base{1.0f, 0.17f, 0.02f};
constexpr Color white{1.0f, 1.0f, 1.0f};
// Marks cells no seed has reached; relax never propagates from such a cell.
constexpr int32_t unreached = 20000;

// Fields, and the pictures they were built from, are indexed by slot & 1.
LogoDistanceField fields[2];
// The picture each field was built from: a slot given another picture since builds anew.
LogoImage built_from[2];
// Coverage of the picture built last and the transform's offset planes.
uint8_t coverage[reveal_cell_room];
// Per-cell offsets to the nearest seed found so far.
int32_t offset_x[reveal_cell_room];
int32_t offset_y[reveal_cell_room];

inline bool covered(const Color& c) { return c.r + c.g + c.b > 0.0f; }

bool samePicture(const LogoImage& a, const LogoImage& b) {
  return a.width == b.width && a.rows == b.rows &&
         std::memcmp(a.cells, b.cells, a.width * a.rows * sizeof(Color)) == 0;
}

inline Color lerpColor(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Scales the top 24 bits of h into [0, 1); 0xFFFFFFFF maps to 1 - 2^-24.
inline float unitOf(uint32_t h) { return float(h >> 8) * 0x1p-24f; }

// floor(w) + 1 - (1 - frac w)^(1 / exponent): when an eased one-beat step reaches w.
inline float easedArrival(float w, float exponent) {
  const float f = std::floor(w);
  return f + 1.0f - std::pow(1.0f - (w - f), 1.0f / exponent);
}

// The neon's colour at level L: base toward the column tint, then toward white.
inline Color neonColor(Color tint, float L, float white_hot) {
  // smoothstep(2 L) brings in the column tint in the lower half of L. The white blend then grows
  // with L³, so only bright neon turns white.
  const Color c = lerpColor(neon_base, tint, smoothstep(2.0f * L));
  return lerpColor(c, white, white_hot * (L * L * L));
}

// Candidate from the neighbour at (ox, oy); it wins only when strictly nearer. Cells no seed has
// reached yet pass nothing on, so they stay at the far offset.
inline void relax(uint64_t i, uint64_t n, int32_t ox, int32_t oy) {
  if (offset_x[n] == unreached && offset_y[n] == unreached) return;
  // Offsets are widened to 64 bits before squaring.
  const int64_t cx = int64_t(offset_x[n]) + ox, cy = int64_t(offset_y[n]) + oy;
  const int64_t ix = offset_x[i], iy = offset_y[i];
  if (cx * cx + cy * cy < ix * ix + iy * iy) {
    offset_x[i] = int32_t(cx);
    offset_y[i] = int32_t(cy);
  }
}

}  // namespace

// Seeds are cells whose coverage equals mode. Mode 0 measures distance to the nearest uncovered
// cell and mode 1 to the nearest covered one. The first sweep goes down the rows, taking offsets
// from above and from the left, then sweeps each row right to left; the second mirrors it upward.
// Each cell ends with the length of its offset. With no seeds every cell reads √2 · 20000. An
// empty or oversized grid leaves out unwritten.
void distanceTransform(uint64_t width, uint64_t height, uint8_t mode, float* out) {
  const uint64_t count = width * height;
  if (width == 0 || height == 0 || count > reveal_cell_room) return;
  for (uint64_t i = 0; i < count; ++i) {
    const bool seed = coverage[i] == mode;
    offset_x[i] = seed ? 0 : unreached;
    offset_y[i] = seed ? 0 : unreached;
  }
  const uint64_t w = width;
  for (uint64_t y = 0; y < height; ++y) {
    const uint64_t row = y * w;
    if (y > 0) {
      // Column 0 has no left neighbours, so only the cells above and above-right can feed it.
      relax(row, row - w, 0, -1);
      if (w > 1) relax(row, row - w + 1, 1, -1);
    }
    for (uint64_t x = 1; x < w; ++x) {
      const uint64_t i = row + x;
      relax(i, i - 1, -1, 0);
      if (y > 0) {
        relax(i, i - w, 0, -1);
        relax(i, i - w - 1, -1, -1);
        if (x != w - 1) relax(i, i - w + 1, 1, -1);
      }
    }
    // The right-to-left pass lets offsets move leftward within the same row before the next row
    // reads them.
    for (uint64_t x = w - 1; x-- > 0;) relax(row + x, row + x + 1, 1, 0);
  }
  for (uint64_t y = height; y-- > 0;) {
    const uint64_t row = y * w;
    for (uint64_t x = w; x-- > 0;) {
      const uint64_t i = row + x;
      if (x != w - 1) relax(i, i + 1, 1, 0);
      if (y + 1 < height) {
        relax(i, i + w, 0, 1);
        if (x != w - 1) relax(i, i + w + 1, 1, 1);
        if (x != 0) relax(i, i + w - 1, -1, 1);
      }
    }
    for (uint64_t x = 1; x < w; ++x) relax(row + x, row + x - 1, -1, 0);
  }
  for (uint64_t i = 0; i < count; ++i) {
    const float dx = float(offset_x[i]), dy = float(offset_y[i]);
    out[i] = std::sqrt(dx * dx + dy * dy);
  }
}

bool buildLogoDistanceField(LogoDistanceField& field, uint64_t width, uint64_t rows, const Color* cells) {
  // Wider pictures than the tint and arrival tables hold are refused like oversized ones.
  if (width == 0 || rows == 0 || width > reveal_column_room || width * rows > reveal_cell_room) return false;
  const uint64_t count = width * rows;
  // Fills the shared coverage plane that both transforms below read.
  for (uint64_t i = 0; i < count; ++i) coverage[i] = covered(cells[i]) ? 1 : 0;

  // Static so that two cell-sized float planes stay off the stack.
  static float inner[reveal_cell_room], outer[reveal_cell_room];
  distanceTransform(width, rows, 0, inner);
  distanceTransform(width, rows, 1, outer);

  for (uint64_t r = 0; r < rows; ++r) {
    for (uint64_t c = 0; c < width; ++c) {
      const uint64_t i = r * width + c;
      const uint64_t h = std::min({c, r, width - 1 - c, rows - 1 - r});
      // Positive inside, capped at the distance to the picture border + 1, so the area beyond the
      // picture counts as uncovered; a covered corner cell gets at most 1. Outside, the value is
      // minus the distance to the nearest covered cell.
      field.signed_distance[i] = coverage[i] ? std::min(inner[i], float(h) + 1.0f) : -outer[i];
      int32_t n = 0;
      for (int64_t dr = -3; dr <= 3; ++dr) {
        const int64_t rr = int64_t(r) + dr;
        if (rr < 0 || rr >= int64_t(rows)) continue;
        for (int64_t dc = -3; dc <= 3; ++dc) {
          const int64_t cc = int64_t(c) + dc;
          if (cc < 0 || cc >= int64_t(width)) continue;
          n += coverage[uint64_t(rr) * width + uint64_t(cc)];
        }
      }
      // The divisor is always 49, so cells beyond the picture count as open. This makes edges and
      // corners more open than the middle.
      field.openness[i] = 1.0f - float(n) / 49.0f;
    }
  }
  for (uint64_t c = 0; c < width; ++c) {
    Color sum{};
    for (uint64_t r = 0; r < rows; ++r)
      if (coverage[r * width + c]) sum = sum + cells[r * width + c];
    const float top = std::max({sum.r, sum.g, sum.b});
    // Sums the covered colours and divides by the largest channel: a sum of (2, 1, 0.5) becomes
    // (1, 0.5, 0.25). A column with nothing covered is white.
    field.column_tint[c] = top > 0.0f ? Color{sum.r / top, sum.g / top, sum.b / top} : white;
  }
  field.ready = true;
  return true;
}

bool buildLogoDistanceField(uint32_t slot) {
  const uint32_t s = slot & 1;
  LogoDistanceField& field = fields[s];
  const LogoImage& image = logo_images[s];
  // A ready field is reused while the slot's picture matches. A failed build returns false and
  // leaves built_from unchanged.
  if (field.ready && samePicture(built_from[s], image)) return true;
  if (!buildLogoDistanceField(field, image.width, image.rows, image.cells)) return false;
  built_from[s] = image;
  return true;
}

// Within beat f, progress eases from f to f + 1 and is then divided by the total. Example: u =
// 0.5, beats 2, exponent 1.6 gives (1 - 0.5^1.6) / 2 ≈ 0.335. With beats 0, any u above 0 gives 1.
float revealProgress(float u, float beats, float exponent) {
  if (u <= 0.0f) return 0.0f;
  if (u >= beats) return 1.0f;
  const float f = std::floor(u);
  const float p = (f + 1.0f - std::pow(1.0f - (u - f), exponent)) / beats;
  return std::clamp(p, 0.0f, 1.0f);
}

float revealArrival(uint64_t column, uint64_t width, float beats, float exponent, bool reverse) {
  const float n = float(width), M = front_margin;
  const float c = float(column);
  // The fraction of the front's travel at which it reaches the column's centre. Going forward, the
  // front starts at n + M and moves left. Example: n = 100, column 99 gives (109 - 99.5) / 118 ≈
  // 0.081, which becomes w ≈ 0.161 when beats is 2.
  const float a = reverse ? std::clamp((c + 0.5f + M) / (n + 2.0f * M), 0.0f, 1.0f)
                          : std::clamp((n + M - (c + 0.5f)) / (n + 2.0f * M), 0.0f, 1.0f);
  return easedArrival(a * beats, exponent);
}

void addSoftGlow(Canvas& canvas, uint64_t pixel, bool inside, uint32_t cell, uint32_t seed,
                 const LogoReveal& R, float f, float d, float o, float gain, float w, float reach) {
  // f is the pixel's signed distance from the front in columns. Per-cell jitter is reseeded with
  // z, 24 times a beat. Inside the picture, pixels within soft_core of the front whiten and gain
  // warm glow. Outside, the orange glow fades with distance past the edge and with openness.
  if (!(std::fabs(f) < reach) || gain <= 0.001f) return;
  const float G = std::exp(-(f * f) / (2.0f * (w * w)));
  const float j = 1.0f - R.soft_jitter * unitOf(lowbias32(cell * 0x9E3779B9u + seed));
  Color& col = canvas.color[pixel];
  Color& glw = canvas.glow[pixel];
  if (inside) {
    const float t = std::max(1.0f - std::fabs(f) / std::max(R.soft_core, 0.05f), 0.0f);
    const float a = std::min(R.soft_whiten * gain * (t * t) * j, 1.0f);
    col = lerpColor(col, white, a);
    const float q = G * gain * R.soft_inner_glow * j;
    glw = glw + Color{q, 0.874f * q, 0.748f * q};
  } else {
    const float q = G * gain * R.soft_outer_glow * std::exp(std::min(d, 0.0f) / std::max(2.0f * R.edge_outer, 0.1f)) *
                    (1.0f - o) * j;
    glw = glw + Color{q, 0.58f * q, 0.16f * q};
  }
}

void drawPathSparks(Canvas& canvas, const RevealPlacement& P, const LogoDistanceField& field, const LogoReveal& R,
                    uint32_t seed, float progress, float length, float exponent, float gain, float sign, float M,
                    float n, float N) {
  // Spark i takes a hashed fraction f in [i / count, (i + 1) / count), spreading sparks evenly
  // along the front's travel. Each lives spark_life beats from the moment the front reaches its
  // column.
  if (R.spark_count == 0 || R.spark_life <= 0.0f || gain <= 0.001f || length <= 0.0f) return;
  if (!P.valid || P.image_width == 0 || P.image_rows == 0) return;
  const uint64_t columns = P.image_width, rows = P.image_rows;
  for (uint32_t i = 0; i < R.spark_count; ++i) {
    uint32_t h = i * 0x85EBCA6Bu + seed + 17u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    uint32_t g = h * 0x9C2D0D6Fu;
    g ^= g >> 15;
    g *= 0x846CA68Bu;
    const float rnd = unitOf(g ^ (g >> 16));
    const float f = (float(i) + rnd) / float(R.spark_count);

    // Example: f = 0.5 with length 2 gives w = 1 and a birth at beat 1.
    const float birth = easedArrival(std::clamp(f, 0.0f, 1.0f) * length, std::max(exponent, 0.05f));
    const float age = progress - birth;
    if (!(age >= 0.0f && age <= R.spark_life)) continue;

    const float q = f * (n + 2.0f * M);
    // The same column mapping the front uses, so a spark appears where the front is at its birth.
    const float pc = R.reverse ? q - M : (n + M) - q;
    if (!(pc >= 0.0f && pc < n)) continue;
    const uint64_t column = uint64_t(pc);
    if (column >= columns) continue;

    uint32_t c = h * 0x846CA68Bu;
    c ^= c >> 16;
    auto rand = [c](uint32_t k) { return unitOf(lowbias32(c + k)); };
    uint64_t row = uint64_t(int32_t(rand(3) * (N - 0.001f)));
    if (row >= rows) row = rows - 1;
    bool found = false;
    // Starting from a random row, steps down the column, wrapping to row 0, to the first covered
    // cell. Columns with nothing covered get no spark.
    for (uint64_t step = 0; step < rows; ++step) {
      if (field.signed_distance[row * columns + column] > 0.0f) {  // positive exactly where covered
        found = true;
        break;
      }
      row = row + 1 == rows ? 0 : row + 1;
    }
    if (!found) continue;

    // Sparks drift against the sweep's direction, spread vertically, and fall with 3·age².
    const float X = (pc + 0.5f) * P.scale + P.x + (rand(5) * 0.95f + 0.25f) * (-sign) * R.spark_spread * age;
    const float Y = (float(row) + 0.5f) * P.scale + P.y + (rand(9) - 0.62f) * 1.25f * R.spark_spread * age +
                    3.0f * (age * age);
    const float rx = std::round(X), ry = std::round(Y);
    if (!(rx >= 0.0f && ry >= 0.0f && rx < float(canvas.width) && ry < float(canvas.height))) continue;
    const uint64_t pixel = uint64_t(int32_t(ry)) * canvas.width + uint64_t(int32_t(rx));

    const float life = 1.0f - age / R.spark_life;
    // a fades as life². As a grows the spark whitens: at a = 1, b = 0.75 and k = (1, 0.895, 0.79).
    const float a = life * life * gain;
    const float b = 0.75f * (a * a);
    const Color k{1.0f, 0.58f + 0.42f * b, 0.16f + 0.84f * b};
    canvas.color[pixel] = lerpColor(canvas.color[pixel], k, std::min(0.9f * a, 1.0f));
    canvas.glow[pixel] = canvas.glow[pixel] + k * (a * R.spark_glow);
  }
}

void drawLogoReveal(Canvas& canvas, const LogoReveal& R, float B) {
  if (!buildLogoDistanceField(R.slot)) return;
  const LogoImage& image = logo_images[R.slot & 1];
  const LogoDistanceField& field = fields[R.slot & 1];
  const uint64_t columns = image.width, rows = image.rows;
  if (columns == 0 || rows == 0) return;
  const float n = float(columns), N = float(rows);

  const bool flashes = R.flash_white > 0.0f || R.flash_glow > 0.0f;
  float fl = 0.0f;
  if (flashes) {
    // The flash rises over flash_rise beats up to end_beat and falls over flash_fall beats after
    // it. Once past end_beat and faded, the whole reveal stops drawing.
    fl = B <= R.end_beat ? smoothstep((B - (R.end_beat - R.flash_rise)) / R.flash_rise)
                         : 1.0f - smoothstep((B - R.end_beat) / R.flash_fall);
    if (B >= R.end_beat && fl <= 0.002f) return;
  }

  const float W = float(canvas.width), H = float(canvas.height);
  RevealPlacement place;
  place.image_width = columns;
  place.image_rows = rows;
  // Fits the picture inside the canvas, keeping its aspect, and centres it. Example: canvas 320 ×
  // 180 and picture 160 × 40 give scale 2, x = 0, y = 50.
  place.scale = std::min(W / n, H / N);
  place.x = (W - place.scale * n) / 2.0f;
  place.y = (H - place.scale * N) / 2.0f;
  place.valid = true;
  const float s = place.scale, x0 = place.x, y0 = place.y;

  const float M = front_margin;
  const float u = B - R.start_beat;
  const float v = B - R.out_beat;
  const float sigma = R.reverse ? -1.0f : 1.0f;
  const bool has_out = R.out_beat != 0.0f;
  const float p = revealProgress(u, R.wipe_beats, R.wipe_exponent);
  const float p2 = revealProgress(v, R.out_beats, R.out_exponent);
  // The fronts' positions in picture columns. Going forward, each runs from n + M down to -M as
  // its progress goes from 0 to 1.
  const float X_in = R.reverse ? (n + 2.0f * M) * p - M : (n + M) - (n + 2.0f * M) * p;
  const float X_out = R.reverse ? (n + 2.0f * M) * p2 - M : (n + M) - (n + 2.0f * M) * p2;
  // After end_beat, F raises cover to 1 over restore_beats, lifting the mask.
  const float F = smoothstep((B - R.end_beat) / R.restore_beats);
  const float fb = 1.0f - frac(B);
  const float pulse = R.beat_glow * (fb * fb * fb);
  // Clamped before the integer cast so the soft glow's jitter seed stays in range; it changes 24
  // times a beat.
  const uint32_t z = uint32_t(int32_t(std::min(std::max(24.0f * B, 0.0f), 2.0e9f)));
  const bool in_window = u >= 0.0f && u <= R.wipe_beats + 0.001f;
  const bool out_window = has_out && v >= 0.0f && v <= R.out_beats + 0.001f;

  // Per-column arrival beats, compared against u and v below.
  float T_in[reveal_column_room], T_out[reveal_column_room];
  for (uint64_t c = 0; c < columns; ++c) {
    T_in[c] = revealArrival(c, columns, R.wipe_beats, R.wipe_exponent, R.reverse);
    T_out[c] = revealArrival(c, columns, R.out_beats, R.out_exponent, R.reverse);
  }

  const float twinkle_span = R.twinkle_high - R.twinkle_low;
  const float decay = std::max(R.neon_decay, 0.05f);
  for (uint32_t y = 0; y < canvas.height; ++y) {
    for (uint32_t x = 0; x < canvas.width; ++x) {
      const uint64_t pixel = uint64_t(y) * canvas.width + x;
      const float pu = (float(x) + 0.5f - x0) / s, pv = (float(y) + 0.5f - y0) / s;
      const float cu = std::clamp(pu, 0.0f, n - 0.001f), cv = std::clamp(pv, 0.0f, N - 0.001f);
      const uint64_t col = uint64_t(int32_t(cu));
      const uint32_t k = uint32_t(uint64_t(int32_t(cv)) * columns + col);
      const float du = pu - cu, dv = pv - cv;
      // Pixels outside the picture rectangle clamp to its nearest cell and lose their distance
      // from it, so the field fades beyond the picture's border.
      const float d = field.signed_distance[k] - std::sqrt(du * du + dv * dv);
      const float o = field.openness[k];
      const Color T = field.column_tint[col];
      const bool inside = d > 0.0f;
      // Falloff starts one cell from the edge, with separate widths inside and outside.
      const float far = std::max(std::fabs(d) - 1.0f, 0.0f);
      auto edge = [&](float w_in, float w_out) { return std::exp(-far / (inside ? w_in : w_out)); };

      float L1 = 0.0f;
      const float g = u - T_in[col];
      // Once the front has reached the column, the neon decays over neon_decay beats but never
      // drops below the beat pulse.
      if (g > 0.0f) L1 = edge(R.edge_inner, R.edge_outer) * std::max(pulse, 1.0f - smoothstep(g / decay));

      float L2 = 0.0f, halo = 0.0f, dark = 0.0f;
      if (has_out && v >= 0.0f) {
        // l is 1 where the out front has already passed and ramps up over the out_lead columns
        // ahead of it. dark then fades cover over out_fade beats after the column's out arrival.
        const float l = smoothstep((sigma * (pu - X_out) + R.out_lead) / R.out_lead);
        if (l > 0.002f) {
          const float g2 = v - T_out[col];
          const float q = l * (1.0f - smoothstep(std::max(g2, 0.0f) / R.out_decay));
          L2 = edge(R.out_inner, R.out_outer) * q;
          halo = std::max(std::exp(-far / R.out_outer) * q, 0.0f);
          dark = g2 > 0.0f ? smoothstep(g2 / R.out_fade) : 0.0f;
        }
      }

      // Whichever level is stronger, in or out, picks the colour parameters.
      const bool out_wins = L2 > L1;
      float L = out_wins ? L2 : L1;
      const float hot = out_wins ? R.out_white_hot : R.white_hot;
      const float strength = out_wins ? R.out_color_strength : R.neon_color_strength;
      const float glow_factor = out_wins ? R.out_glow_factor : 1.0f;

      if (L > 0.0f) {
        const float r = unitOf(lowbias32(k * 0x85EBCA6Bu));
        // Cells whose openness is below twinkle_low get no neon. Each cell twinkles at a hashed
        // phase, three cycles per beat.
        L = smoothstep((o - R.twinkle_low) / twinkle_span) * L *
            (1.0f + R.twinkle_amount * std::sin(two_pi * r + 6.0f * pi * B));
      }
      const float Lp = std::max(L, halo);

      Color& cc = canvas.color[pixel];
      Color& gg = canvas.glow[pixel];
      // Cover is 0 ahead of the in front and rises over one column behind it.
      const float c = smoothstep(std::clamp(sigma * (pu - X_in), 0.0f, 1.0f));
      const float cover = std::max(F, inside ? c * (1.0f - dark) : 0.0f);
      // With mask_strength 1, everything the front has not covered goes dark. Glow dims only to
      // the larger of m and 0.85 Lp, so lit neon keeps its glow.
      const float m = 1.0f - (1.0f - cover) * R.mask_strength;
      cc = cc * m;
      gg = gg * std::max(0.85f * Lp, m);

      if (Lp > 0.004f) gg = gg + neonColor(T, Lp, hot) * (R.neon_glow_strength * Lp * glow_factor);
      if (inside && L > 0.004f)
        cc = lerpColor(cc, neonColor(T, L, hot), std::min(strength * L, 1.0f) * (1.0f - dark));

      // Soft glow is drawn only while a sweep is running, and only for reveals that have a wipe.
      if (R.wipe_beats > 0.0f) {
        if (in_window) addSoftGlow(canvas, pixel, inside, k, z, R, pu - X_in, d, o, 1.0f, soft_width, soft_reach);
        if (out_window)
          addSoftGlow(canvas, pixel, inside, k, z, R, pu - X_out, d, o, R.out_soft_gain, soft_width, soft_reach);
      }

      if (inside && fl > 0.002f) {
        cc = lerpColor(cc, white, std::min(R.flash_white * fl, 1.0f));
        const float add = R.flash_glow * fl;
        gg = gg + Color{add, add, add};
      }
    }
  }

  if (R.wipe_beats > 0.0f) {
    // The in and out sparks use different seeds, so their patterns differ.
    drawPathSparks(canvas, place, field, R, 0, u, R.wipe_beats, R.wipe_exponent, 1.0f, sigma, M, n, N);
    if (has_out)
      drawPathSparks(canvas, place, field, R, 20973, v, R.out_beats, R.out_exponent, 1.0f, sigma, M, n, N);
  }
}
