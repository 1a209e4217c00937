/*
 * Draws sky layers into a Canvas: stars that repeatedly fly outward from near the centre, an earth
 * globe with continent outlines, a pulsing limb and a red city light, fading lines, and light
 * shafts. Each call works only from its arguments and the fixed outline tables, so any time value
 * can be drawn. applyLightShafts marches from each pixel toward a centre through the glow plane,
 * so it sees only glow laid down before it is called.
 */
#include "scenes/closing/sky_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"

// The two records differ only in phase_speed.
const StarfieldParams hello_world_starfield = {
    -1.0f, 0.42857143f, 1.0f, 1.5f, 0.85f, 0.12f, 1.25f, 12.0f, 30.0f, 0.28f, 0.14f, {0.23f, 0.25f, 0.28f}};
const StarfieldParams earth_balloons_starfield = {
    -1.0f, 0.42857143f, 2.5f, 1.5f, 0.85f, 0.12f, 1.25f, 12.0f, 30.0f, 0.28f, 0.14f, {0.23f, 0.25f, 0.28f}};

namespace {

constexpr GeoPoint africa[] = {
    {36, -5},  {37, 10},   {33, 16},  {31, 25},  {31, 30},   {22, 36},   {12, 43},   {11, 51},   {-1, 42},
    {-10, 40}, {-20, 35},  {-26, 33}, {-34, 26}, {-35, 20},  {-29, 16},  {-22, 14},  {-12, 13},  {-6, 12},
    {0, 9},    {4, 7},     {5, -1},   {5, -8},   {8, -13},   {14.7f, -17.5f}, {21, -17}, {28, -12}, {33, -8}};
constexpr GeoPoint eurasia[] = {
    {36, -6},  {43, -9},   {48, -5},  {53, 4},   {57, 8},   {62, 5},   {67, 14},  {71, 26},  {68, 40},  {73, 70},
    {77, 105}, {73, 130},  {70, 160}, {66, 190}, {56, 162}, {51, 157}, {54, 142}, {43, 132}, {36, 126}, {31, 122},
    {22, 114}, {11, 109},  {2, 104},  {16, 95},  {22, 90},  {13, 80},  {8, 77},   {19, 73},  {24, 67},  {25, 57},
    {17, 55},  {13, 45},   {21, 39},  {28, 35},  {36, 36},  {40, 27},  {43, 16},  {43, 5},   {38, -1}};
constexpr GeoPoint north_america[] = {
    {71, -156}, {69, -130}, {68, -95},  {63, -78},  {58, -64},  {52, -56},  {45, -62},  {41, -70},
    {39, -74},  {35, -76},  {25, -80},  {30, -88},  {26, -97},  {20, -97},  {18, -95},  {20, -106},
    {23, -110}, {33, -118}, {40, -124}, {48, -125}, {55, -132}, {60, -145}, {59, -153}, {64, -165}};
constexpr GeoPoint south_america[] = {
    {12, -72},  {10, -64},  {8, -60},   {4, -52},   {0, -50},   {-5, -35},  {-13, -38}, {-23, -43},
    {-30, -50}, {-35, -57}, {-41, -63}, {-50, -68}, {-55, -67}, {-52, -74}, {-42, -74}, {-33, -72},
    {-23, -70}, {-18, -70}, {-12, -77}, {-5, -81},  {0, -80},   {7, -78}};
constexpr GeoPoint australia[] = {
    {-12, 131}, {-16, 137}, {-11, 142}, {-20, 149}, {-27, 153}, {-34, 151}, {-38, 147}, {-35, 139},
    {-32, 133}, {-34, 123}, {-35, 118}, {-31, 115}, {-22, 114}, {-18, 122}, {-14, 126}};
constexpr GeoPoint greenland[] = {{83, -32}, {76, -18}, {69, -22}, {60, -43}, {67, -52}, {76, -58}};
constexpr GeoPoint madagascar[] = {{-12, 49}, {-16, 50}, {-25, 47}, {-25, 44}, {-15, 44}};
constexpr GeoPoint great_britain[] = {{58, -4}, {53, 1}, {51, 1}, {50, -5}, {54, -5}};
constexpr GeoPoint japan[] = {{45, 142}, {35, 140}, {33, 131}, {38, 138}};

// Takes the point count from the array type, so a table and its count cannot disagree.
template <uint32_t N>
constexpr ContinentOutline outline(const GeoPoint (&points)[N]) {
  return {points, N};
}

// Radians per degree.
constexpr float degrees = 0.017453292f;

inline float brightest(Color c) { return std::max(c.r, std::max(c.g, c.b)); }

// Colour set, glow added, at each step pixel of the line; off-canvas pixels skipped.
void drawGlobeLine(Canvas& canvas, float x0, float y0, float x1, float y1, Color colour, Color glow) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float n = std::max(std::fabs(dx), std::fabs(dy));
  // Lines under half a pixel, longer than a million pixels or with NaN ends draw nothing, which
  // keeps the step count an in-range int.
  if (!(n >= 0.5f) || !(n < 1e6f)) return;
  const int32_t steps = int32_t(n);
  for (int32_t k = 0; k <= steps; ++k) {
    const float f = float(k) / n;
    uint32_t x, y;
    if (!pixelIndex(x0 + dx * f, canvas.width, x) || !pixelIndex(y0 + dy * f, canvas.height, y)) continue;
    canvas.at(x, y) = colour;
    canvas.glowAt(x, y) += glow;
  }
}

// Screen position plus depth toward the viewer; z > 0 is the visible hemisphere.
struct Projected {
  float x, y, z;
};

Projected projectOnGlobe(float lat, float lon, float cx, float cy, float rot) {
  const float la = lat * degrees;
  const float lo = lon * degrees + rot;
  return {cx + globe_radius * std::cos(la) * std::sin(lo), cy - globe_radius * std::sin(la),
          std::cos(la) * std::cos(lo)};
}

}  // namespace

const ContinentOutline continent_outlines[continent_count] = {
    outline(africa),    outline(eurasia),    outline(north_america), outline(south_america), outline(australia),
    outline(greenland), outline(madagascar), outline(great_britain), outline(japan)};

DepthStarCycle depthStarCycle(float u) {
  DepthStarCycle c;
  if (!std::isfinite(u)) return c;
  const float f = std::floor(u);
  // Holds k below a million so the int32 conversion is defined; negative cycles are folded up, so
  // u = -0.3 gives k = 999999 and z = 0.7.
  float k = std::fmod(f, 1000000.0f);
  if (f < 0.0f) k = std::fmod(k + 1000000.0f, 1000000.0f);
  c.k = int32_t(k);
  c.z = u - f;
  c.valid = true;
  return c;
}

// Only the plain pass: no record in use starts a streak, so the params are not read yet.
void drawDepthStarfield(Canvas& canvas, const StarfieldParams&, float time, float strength) {
  if (!(strength > 0.002f)) return;
  const float cx = 0.5f * float(canvas.width), cy = 0.46f * float(canvas.height);
  uint32_t m = 1, seed = 0;
  // Each star has its own phase m and seed, both advanced by fixed steps per star.
  for (uint32_t i = 0; i < 740; ++i, m += 0x2C9277B5u, seed += 0x9E3779B1u) {
    const DepthStarCycle cyc = depthStarCycle(unitHash(m) + 0.215f * time);
    if (!cyc.valid) continue;
    // Each new cycle k rehashes the direction and radius, so a star restarts from a fresh place
    // every pass.
    const uint32_t h = lowbias32(uint32_t(cyc.k) * 40503u + seed);
    const float a = unitHash(lowbias32(h)) * 6.2831855f;
    // The square root spreads stars evenly over the disc area instead of crowding the centre.
    const float r = std::sqrt(unitHash(lowbias32(h >> 1))) * 1.55f;
    const float z = cyc.z;
    // D falls from 3.4 to 0.16 as z goes to 1, so a star drifts outward and speeds up; z^8 keeps
    // it dark until late in its flight.
    const float D = 3.4f - 3.24f * z;
    uint32_t x, y;
    if (!pixelIndex(cx + std::cos(a) * r * 36.0f / D, canvas.width, x) ||
        !pixelIndex(cy + std::sin(a) * r * 24.0f / D, canvas.height, y))
      continue;
    const float v = std::pow(z, 8.0f) * strength;
    canvas.at(x, y) += {v, v, v};
  }
}

void drawFadeLine(Canvas& canvas, Color colour, float x0, float y0, float x1, float y1, float alpha,
                  float glow_share) {
  if (!(alpha > 0.004f)) return;
  const float length = std::hypot(x1 - x0, y1 - y0);
  if (!std::isfinite(length)) return;
  // At least one step and one sample per pixel of length; both ends are sampled.
  const uint32_t n = uint32_t(std::max(std::ceil(length), 1.0f));
  for (uint32_t i = 0; i <= n; ++i) {
    const float t = float(i) / float(n);
    uint32_t x, y;
    if (!pixelIndex(x0 + (x1 - x0) * t, canvas.width, x) || !pixelIndex(y0 + (y1 - y0) * t, canvas.height, y))
      continue;
    // Blend weight rises from 0.72 at the start to 1 at (x1, y1).
    const float w = 0.72f + 0.28f * t;
    Color& c = canvas.at(x, y);
    c = c + (colour - c) * alpha * w;
    canvas.glowAt(x, y) += colour * glow_share * alpha * w;
  }
}

void drawEarthGlobe(Canvas& canvas, float time, float alpha, float x_offset) {
  // Brightness pulse between 0.7 and 1.
  const float p = 0.85f + 0.15f * std::sin(1.4f * time);
  const float A = alpha;
  const float cx = float(canvas.width) - globe_inset + x_offset;
  const float cy = float(canvas.height) - globe_inset;

  // Body and halo: the disc hides what lay behind it, the rim and halo go to the glow plane.
  int64_t x_lo, x_hi, y_lo, y_hi;
  if (boxRange(cx, globe_halo_radius, canvas.width, x_lo, x_hi) &&
      boxRange(cy, globe_halo_radius, canvas.height, y_lo, y_hi)) {
    for (int64_t y = y_lo; y <= y_hi; ++y) {
      for (int64_t x = x_lo; x <= x_hi; ++x) {
        const float ex = float(x) - cx, ey = float(y) - cy;
        const float d2 = ex * ex + ey * ey;
        const uint64_t i = uint64_t(y) * canvas.width + uint64_t(x);
        // Inside the disc the colour is replaced, shaded by the sphere height s, so the globe
        // hides what is behind it; the rim glow grows as s falls.
        if (d2 <= globe_radius_squared) {
          const float s = std::sqrt(1.0f - d2 / globe_radius_squared);
          canvas.color[i] = Color{0.02f, 0.05f, 0.13f} * (0.35f + 0.65f * s) * A;
          canvas.glow[i] += Color{0.14f, 0.5f, 1.0f} * (1.0f - s) * 0.1f * p * A;
        } else if (d2 <= globe_halo_radius_squared) {
          // e runs from 1 at the rim to 0 at the halo radius, since the halo width equals their
          // difference.
          const float e = (globe_halo_radius - std::sqrt(d2)) / globe_halo_width;
          canvas.glow[i] += Color{0.14f, 0.5f, 1.0f} * (e * e) * 0.18f * p * A;
        }
      }
    }
  }

  // Continents, front side only, each edge in six steps interpolated in degrees.
  const float rot = 0.62f * time;
  const Color land = Color{0.32f, 0.8f, 1.0f} * p * A;
  const Color land_glow = land * 0.85f;
  for (const ContinentOutline& c : continent_outlines) {
    for (uint32_t i = 0; i < c.count; ++i) {
      // The modulo joins the last point back to the first, closing each outline.
      const GeoPoint a = c.points[i], b = c.points[(i + 1) % c.count];
      Projected prev = projectOnGlobe(a.lat, a.lon, cx, cy, rot);
      for (int j = 1; j <= 6; ++j) {
        const float f = float(j) / 6.0f;
        const Projected next =
            projectOnGlobe(a.lat + (b.lat - a.lat) * f, a.lon + (b.lon - a.lon) * f, cx, cy, rot);
        // A segment is drawn only when both ends face the viewer, so outlines stop at the limb.
        if (prev.z > 0.0f && next.z > 0.0f) drawGlobeLine(canvas, prev.x, prev.y, next.x, next.y, land, land_glow);
        prev = next;
      }
    }
  }

  // Limb.
  const Color limb = Color{0.24f, 0.62f, 1.0f} * p * A;
  const Color limb_glow = limb * 0.5f;
  for (int j = 0; j < 100; ++j) {
    const float a0 = float(j) / 100.0f * two_pi, a1 = float(j + 1) / 100.0f * two_pi;
    drawGlobeLine(canvas, cx + globe_radius * std::cos(a0), cy + globe_radius * std::sin(a0),
                  cx + globe_radius * std::cos(a1), cy + globe_radius * std::sin(a1), limb, limb_glow);
  }

  // One red city light, only while it faces the viewer.
  const float I = 0.49742827f * std::cos(0.43528512f + rot);
  if (!(I > 0.02f)) return;
  const float gx = cx + 27.060099f * std::sin(0.43528512f + rot);
  const float gy = cy - 47.19228f;
  if (!boxRange(gx, 5.0f, canvas.width, x_lo, x_hi) || !boxRange(gy, 5.0f, canvas.height, y_lo, y_hi)) return;
  // Fades in as the light turns toward the viewer and flickers with sin(5 time).
  const float amp = A * (0.55f + 0.45f * std::sin(5.0f * time)) * smoothstep((I - 0.02f) / 0.28f);
  const float core = 0.6f + 0.4f * amp;
  for (int64_t y = y_lo; y <= y_hi; ++y) {
    for (int64_t x = x_lo; x <= x_hi; ++x) {
      const float ex = float(x) - gx, ey = float(y) - gy;
      const float G = std::sqrt(ex * ex + ey * ey);
      if (!(G <= 5.0f)) continue;
      const uint64_t i = uint64_t(y) * canvas.width + uint64_t(x);
      const float fall = 1.0f - G / 5.0f;
      canvas.glow[i] += Color{1.0f, 0.07f, 0.1f} * amp * (fall * fall);
      // Within 1.4 px the colour is replaced by the core; the glow reaches out to 5 px with a
      // squared falloff.
      if (G <= 1.4f) canvas.color[i] = Color{1.0f, 0.32f, 0.26f} * core;
    }
  }
}

void applyLightShafts(Canvas& canvas, const LightShaftParams& params, float centre_x, float centre_y) {
  if (!(params.exposure > 0.002f) || params.samples == 0 || canvas.width == 0 || canvas.height == 0) return;
  const float W = float(canvas.width), H = float(canvas.height);
  const float n = float(params.samples);
  for (uint32_t y = 0; y < canvas.height; ++y) {
    for (uint32_t x = 0; x < canvas.width; ++x) {
      float px = float(x) + 0.5f, py = float(y) + 0.5f;
      // Steps toward the centre so that all samples together cover density of the way; 32 samples
      // at density 0.5, 100 px from the centre, move 1.5625 px per step and end 50 px away.
      const float sx = params.density * (px - centre_x) / n, sy = params.density * (py - centre_y) / n;
      float f = 1.0f;
      Color sum{};
      for (uint32_t k = 0; k < params.samples; ++k) {
        // Decay applies before the first sample and also on skipped off-canvas samples, so
        // distance always dims.
        f *= params.decay;
        px -= sx;
        py -= sy;
        const float fx = std::floor(px), fy = std::floor(py);
        if (!(fx >= 0.0f && fx < W && fy >= 0.0f && fy < H)) continue;
        const Color g = canvas.glowAt(uint32_t(fx), uint32_t(fy));
        if (brightest(g) > params.threshold) sum += g * params.weight * f;
      }
      // Tiny sums are skipped so dark pixels stay untouched.
      if (sum.r + sum.g + sum.b > 0.003f) canvas.at(x, y) += sum * params.exposure;
    }
  }
}
