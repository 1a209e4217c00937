/*
 * Builds the animated plasma backdrop and its post effects. drawPlasma fills the colour plane from
 * one preset per 11-second slot, cross-fading into the next preset over the slot's last 5 seconds,
 * adds plasma glow, and blends the canvas glow decay, scanline and vignette. refractLensesAndRings
 * then runs a two-lens pass and a ripple-ring pass over that image; each pass reads displaced
 * pixels from the shared scratch copy when the canvas fits in it. drawLetterbox fades top and
 * bottom rows with a scrolling line pattern and blacks out the outermost rows. setBeatFlash sets
 * the canvas fade from the beat tick and a few fixed flash beats.
 */
#include "scenes/opening/plasma_backdrop.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/hash.h"
#include "engine/maths.h"
#include "scenes/common/beat_pulse.h"

// Five colour stops per palette, dark to light, picked by the plasma level; the other fields feed
// plasma glow and the canvas scanline and vignette.
const PlasmaPalette plasma_palettes[4] = {
    {"tron",
     {{0.0f, 0.02f, 0.06f}, {0.0f, 0.12f, 0.3f}, {0.0f, 0.38f, 0.66f}, {0.06f, 0.64f, 0.88f}, {0.16f, 0.85f, 1.0f}},
     0.3f, 0.65f, {0.82f, 0.98f, 1.0f}, 0.9f, 0.3f},
    {"ice",
     {{0.01f, 0.02f, 0.06f}, {0.05f, 0.13f, 0.28f}, {0.16f, 0.38f, 0.62f}, {0.38f, 0.62f, 0.86f}, {0.52f, 0.78f, 1.0f}},
     0.24f, 0.6f, {0.85f, 0.93f, 1.0f}, 0.9f, 0.26f},
    {"ember",
     {{0.04f, 0.01f, 0.0f}, {0.22f, 0.04f, 0.0f}, {0.55f, 0.16f, 0.01f}, {0.92f, 0.42f, 0.04f}, {1.0f, 0.74f, 0.22f}},
     0.3f, 0.62f, {1.0f, 0.8f, 0.4f}, 0.9f, 0.32f},
    {"matrix",
     {{0.0f, 0.04f, 0.01f}, {0.0f, 0.16f, 0.04f}, {0.03f, 0.4f, 0.1f}, {0.12f, 0.6f, 0.18f}, {0.28f, 0.82f, 0.3f}},
     0.22f, 0.55f, {0.7f, 1.0f, 0.65f}, 0.9f, 0.3f},
};

// Cycled by drawPlasma every 11 s through wrapIndex; slots 0 and 4 share the first palette.
const PlasmaPreset plasma_presets[5] = {
    {&plasma_palettes[0], 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.8f},
    {&plasma_palettes[2], 1.05f, 0.3f, 0.45f, 0.1f, 0.7f, 0.31f, 0.35f, 0.19f, 0.83f},
    {&plasma_palettes[1], 1.0f, 0.34f, 0.5f, 0.05f, 0.0f, 0.0f, 0.0f, 0.0f, 0.83f},
    {&plasma_palettes[3], 1.0f, 0.0f, 0.0f, 0.16f, 0.35f, 0.23f, 0.18f, 0.15f, 0.84f},
    {&plasma_palettes[0], 1.1f, 0.55f, 0.37f, 0.08f, 0.25f, 0.2f, 0.0f, 0.0f, 0.84f},
};

namespace {

// Beat numbers at which each plate pulses; the third plate gets none.
constexpr float plate1_pulses[] = {19.0f, 21.0f, 23.0f, 25.0f, 27.0f};
constexpr float plate2_pulses[] = {88.0f, 96.0f};

// Sets only the pulse list and vertical offset; every other plate field keeps its default.
constexpr LogoPlate plasmaPlate(std::span<const float> pulses, float y_offset) {
  LogoPlate p;
  p.pulse_beats = pulses;
  p.y_offset = y_offset;
  return p;
}

}  // namespace

const LogoPlate plasma_plates[3] = {plasmaPlate(plate1_pulses, 18.0f), plasmaPlate(plate2_pulses, 6.0f),
                                    plasmaPlate({}, 37.0f)};

namespace {

// Ring events beyond this count are dropped by gatherRings.
constexpr int max_rings = 16;
constexpr int letterbox_rows = 64;
// Each 1 marks a line that scrolls through the letterbox rows; the pattern wraps every 28 slots.
constexpr bool letterbox_pattern[28] = {1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0,
                                        1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0};

// The colour plane as it was before a refraction pass, so displaced reads never see pixels the
// same pass already moved.
Color refract_scratch[refract_room];

// Zoom and rotation for a preset are worked out once per frame instead of once per pixel.
struct PresetFrame {
  const PlasmaPreset* preset;
  float iz;  // inverse zoom
  float cos_t, sin_t;
};

struct Ring {
  float beat;
  float strength;
  Point2f centre;
};

// A ring alive this frame: radius in pixels, current fade strength and age as a share of its
// 3.4-beat life.
struct LiveRing {
  Point2f centre;
  float radius;
  float strength;
  float age_share;
};

// Sine for the plasma's per-pixel waves: Cody-Waite reduction to a quarter turn and short
// polynomials, about one ulp from the exact value. Inlined plain arithmetic is several times faster
// than the library call, and gives the same bits on every machine (no FMA variant is picked at run
// time). Arguments beyond a few thousand radians go to the library.
inline float plasmaSin(float x) {
  // NaN and infinities also fail this test and go to the library.
  if (!(std::fabs(x) < 8192.0f)) return std::sin(x);
  constexpr float two_over_pi = 0.636619772f;
  constexpr float shifter = 12582912.0f;  // 1.5 x 2^23: adding and subtracting it rounds to an integer
  // kf is x × 2/π rounded to the nearest integer, which is the quadrant count.
  const float kf = (x * two_over_pi + shifter) - shifter;
  const int32_t k = int32_t(kf);
  // Subtracts kf × π/2 in three parts, so r stays precise near zero.
  float r = x - kf * 1.5703125f;
  r = r - kf * 4.837512969970703125e-4f;
  r = r - kf * 7.54978995489188216e-8f;
  const float r2 = r * r;
  // s and c approximate sin r and cos r on the reduced range.
  const float s = r + r * r2 * (-1.6666654611e-1f + r2 * (8.3321608736e-3f + r2 * -1.9515295891e-4f));
  const float c =
      1.0f - 0.5f * r2 + r2 * r2 * (4.166664568298827e-2f + r2 * (-1.388731625493765e-3f + r2 * 2.443315711809948e-5f));
  // Quadrant picked without branches: they would be mispredicted from pixel to pixel.
  const float v = (k & 1) ? c : s;
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // Bit 1 of k flips the sign bit. For x = 3π/2, k = 3 picks c ≈ 1 and negates it to -1.
  bits ^= uint32_t(k & 2) << 30;
  float out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}



inline float maxChannel(Color c) { return std::max({c.r, c.g, c.b}); }

// Index into a table of n entries for any integer, negative ones included.
inline int64_t wrapIndex(float q, int64_t n) {
  if (!std::isfinite(q)) return 0;
  // fmod keeps the sign of q, so q = -1 with n = 5 gives -1, which the next line turns into 4.
  int64_t i = int64_t(std::fmod(q, float(n)));
  i = i < 0 ? i + n : i;
  assert(i >= 0 && i < n);
  return i;
}

PresetFrame presetFrame(const PlasmaPreset& p, float t) {
  const float z = p.base_zoom + p.zoom_amp * (std::sin(p.zoom_rate * t) + 0.4f * std::sin(1.7f * p.zoom_rate * t + 1.0f));
  const float theta =
      p.spin_rate * t + p.wobble1_amp * std::sin(p.wobble1_rate * t) + p.wobble2_amp * std::sin(p.wobble2_rate * t + 0.7f);
  // Zoom is floored at 0.05, so the inverse zoom never exceeds 20.
  return {&p, 1.0f / std::max(z, 0.05f), std::cos(theta), std::sin(theta)};
}

// One preset's colour and glow at pixel (j, i).
inline void plasmaPixel(const PresetFrame& f, float j, float i, float hw, float hh, float t, const Point2f& c1,
                        const Point2f& c2, Color& colour, Color& glow) {
  // Each pixel is scaled and rotated about the canvas centre back into plasma space.
  const float dx = (j - hw) * f.iz, dy = (i - hh) * f.iz;
  const float x = f.cos_t * dx - f.sin_t * dy + hw;
  const float y = f.sin_t * dx + f.cos_t * dy + hh;
  const float d1x = x - c1.x, d1y = y - c1.y, d2x = x - c2.x, d2y = y - c2.y;
  // Five waves sum to v in [-5, 5]; a second sine folds this into l in [0, 1].
  const float v = plasmaSin(0.042f * x + 0.9f * t) + plasmaSin(0.075f * y + 1.1f * t) +
                  plasmaSin(0.038f * (x + y) + 0.7f * t) +
                  plasmaSin(0.072f * std::sqrt(d1x * d1x + d1y * d1y) - 1.3f * t) +
                  plasmaSin(0.06f * std::sqrt(d2x * d2x + d2y * d2y) - 0.9f * t);
  const float l = 0.5f * plasmaSin(v) + 0.5f;
  const PlasmaPalette& pal = *f.preset->palette;
  // l = 0.6 gives p = 2.4, a 0.4 blend from stop 2 to stop 3; l = 1 gives kf = 4, the last stop.
  const float p = 4.0f * std::clamp(l, 0.0f, 1.0f);
  const float kf = std::floor(p);
  Color C;
  if (kf < 4.0f) {
    const int k = int(kf);
    assert(k >= 0 && k < 4);
    C = lerp(pal.stops[k], pal.stops[k + 1], p - kf);
  } else {
    C = pal.stops[4];
  }
  const float v25 = 2.5f * v;
  const float phi = v25 - std::floor(v25);
  const float delta = std::min(phi, 1.0f - phi);
  // Contour lines sit where 2.5v is near an integer and fade within 0.11: phi = 0.05 gives w0 ≈
  // 0.55.
  const float w0 = std::clamp(1.0f - delta / 0.11f, 0.0f, 1.0f);
  const float ws = smoothstep(w0);
  const float wc = ws * ws;
  // Highlight glow only where l is above 0.72, reaching full at 1.
  const float h = std::clamp((l - 0.72f) / 0.28f, 0.0f, 1.0f);
  const float hs = smoothstep(h);
  const float wh = hs * hs;
  colour = C * 0.92f;
  const float hg = pal.highlight_glow * wh, cg = pal.contour_glow * wc;
  glow = {hg * C.r + cg * pal.contour_color.r, hg * C.g + cg * pal.contour_color.g,
          hg * C.b + cg * pal.contour_color.b};
}

// Bilinear read of the saved plane, coordinates held inside the canvas.
Color sampleScratch(uint32_t width, uint32_t height, float x, float y) {
  // refractLensesAndRings returns early on a zero-sized canvas, so width - 1 and height - 1 never
  // wrap here.
  x = std::clamp(x, 0.0f, float(width - 1));
  y = std::clamp(y, 0.0f, float(height - 1));
  const uint32_t x0 = uint32_t(x), y0 = uint32_t(y);
  const uint32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  const float fx = x - float(x0), fy = y - float(y0);
  const Color a = refract_scratch[uint64_t(y0) * width + x0], b = refract_scratch[uint64_t(y0) * width + x1];
  const Color c = refract_scratch[uint64_t(y1) * width + x0], d = refract_scratch[uint64_t(y1) * width + x1];
  return lerp(lerp(a, b, fx), lerp(c, d, fx), fy);
}

// Two lenses of radius 52 and 58 drift across the canvas on 37- and 29-beat horizontal and 23- and
// 19-beat vertical periods.
void lensPass(Canvas& canvas, float b, bool displace) {
  const uint32_t Wi = canvas.width, Hi = canvas.height;
  const float W = float(Wi), H = float(Hi);
  const Point2f L1{W / 2.0f + 0.42f * W * std::sin(two_pi * b / 37.0f),
                   H / 2.0f + 11.56f * std::sin(two_pi * b / 23.0f + 0.35f)};
  const Point2f L2{W / 2.0f + 0.42f * W * std::sin(two_pi * b / 29.0f),
                   H / 2.0f + 11.56f * std::sin(two_pi * b / 19.0f + 2.1f)};
  // Snapshot before any write, so displaced reads see the unrefracted plane.
  if (displace) std::memcpy(refract_scratch, canvas.color, canvas.pixel_count * sizeof(Color));
  for (uint32_t i = 0; i < Hi; ++i) {
    const float py = float(i) + 0.5f;
    // Rows outside both lenses' vertical reach are skipped whole.
    if (std::fabs(py - L1.y) >= 52.0f && std::fabs(py - L2.y) >= 58.0f) continue;
    // Only columns within a lens's radius can be touched; the rest of the row is left alone.
    const float from = std::min(L1.x - 52.0f, L2.x - 58.0f) - 1.0f, to = std::max(L1.x + 52.0f, L2.x + 58.0f) + 1.0f;
    if (!(from < to)) continue;
    // Float column bounds are clamped to [0, width] before the cast.
    const uint32_t j_lo = from <= 0.0f ? 0u : (from >= W ? Wi : uint32_t(from));
    const uint32_t j_hi = to <= 0.0f ? 0u : (to >= W ? Wi : uint32_t(to));
    for (uint32_t j = j_lo; j < j_hi; ++j) {
      const float px = float(j) + 0.5f;
      const Point2f d1{px - L1.x, py - L1.y}, d2{px - L2.x, py - L2.y};
      const float q1 = d1.x * d1.x + d1.y * d1.y, q2 = d2.x * d2.x + d2.y * d2.y;
      const float r1 = std::sqrt(q1), r2 = std::sqrt(q2);
      // 2704 and 3364 are 52² and 58², so pixels outside a lens give no weight.
      const float c = q1 < 2704.0f ? smoothstep(1.0f - r1 / 52.0f) : 0.0f;
      const float g = q2 < 3364.0f ? smoothstep(1.0f - r2 / 58.0f) : 0.0f;
      if (c <= 0.002f && g <= 0.002f) continue;
      const uint64_t idx = uint64_t(i) * Wi + j;
      Color col = canvas.color[idx];
      if (displace) {
        // Lens 1 pushes the sample outward, lens 2 pulls it inward.
        const float Dx = 0.2f * c * d1.x - 0.26f * g * d2.x;
        const float Dy = 0.2f * c * d1.y - 0.26f * g * d2.y;
        if (std::fabs(Dx) > 0.03f || std::fabs(Dy) > 0.03f) col = sampleScratch(Wi, Hi, float(j) + Dx, float(i) + Dy);
      }
      const float m = maxChannel(col);
      // Scaling by m^k sets the peak channel to m^(1+k). With c = 1 and g = 0, k = 0.35, so m =
      // 0.5 is scaled by about 0.785; lens 2 gives negative k and brightens. The factor is capped
      // at 2.2.
      const float k = (1.0f + 0.35f * c) / (1.0f + 0.26f * g) - 1.0f;
      if (m > 0.002f && std::fabs(k) > 0.002f) col = col * std::min(std::pow(m, k), 2.2f);
      // The rim is a thin bright line at radius 52.2 of lens 2; further than 5 pixels it is
      // below its threshold.
      const float rim_e = (r2 - 52.2f) * 0.5f;
      const float rho = std::fabs(rim_e) < 2.5f ? 0.55f * std::exp(-(rim_e * rim_e)) : 0.0f;
      if (rho > 0.002f) {
        const float a = std::min(rho, 1.0f);
        col = {col.r + a * (2.2f * col.r + 0.12f - col.r), col.g + a * (2.2f * col.g + 0.12f - col.g),
               col.b + a * (2.2f * col.b + 0.12f - col.b)};
      }
      canvas.color[idx] = col;
      Color& glw = canvas.glow[idx];
      // Lens 1 dims glow by up to 40%; lens 2 adds glow from the refracted colour.
      if (c > 0.002f) glw = glw * std::max(1.0f - 0.4f * c, 0.0f);
      if (g > 0.002f) {
        const float a = 0.14f * g;
        glw = {glw.r + col.r * a, glw.g + col.g * a, glw.b + col.b * a};
      }
    }
  }
}

// Rings start on odd beats from 33 to 63 and from 133 on, plus accent hits, each within the last
// 3.4 beats. Each ring is centred where the heart was on its beat.
int gatherRings(float b, float W, float H, Ring* rings) {
  int n = 0;
  auto add = [&](float beat) {
    if (n < max_rings) rings[n++] = {beat, 1.0f, heartCentre(beat * seconds_per_beat, W, H)};
  };
  // Whole beats from floor(b - 3.4) up to b: five at most.
  const float first = std::floor(b - 3.4f);
  // b - first is under 4.4, so five steps cover every whole beat up to b.
  for (int step = 0; step < 5; ++step) {
    const float a = first + float(step);
    if (!(a <= b)) break;
    if (std::fmod(a, 2.0f) == 1.0f && a >= 33.0f && (a < 64.0f || a >= 132.0f)) add(a);
  }
  for (float h : accent_hits) {
    if (b - 3.4f < h && h <= b) add(h);
  }
  return n;
}

void ringPass(Canvas& canvas, float b, bool displace) {
  const uint32_t Wi = canvas.width, Hi = canvas.height;
  const float W = float(Wi), H = float(Hi);
  Ring events[max_rings];
  const int event_count = gatherRings(b, W, H, events);
  LiveRing live[max_rings];
  int live_count = 0;
  float box_x0 = 0, box_y0 = 0, box_x1 = 0, box_y1 = 0;
  for (int e = 0; e < event_count; ++e) {
    const float age = b - events[e].beat;
    if (!(age >= 0.0f && age < 3.4f)) continue;
    // Fades in over 0.18 beats and out between 1.87 and 3.4 beats; the radius grows 32 pixels a
    // beat from 8, so age 1 gives 40.
    const float s = smoothstep(age / 0.18f) * (1.0f - smoothstep((age - 1.87f) / 1.53f));
    if (!(s > 0.004f)) continue;
    LiveRing r{events[e].centre, 32.0f * age + 8.0f, s, age / 3.4f};
    // 17.5 pixels either side of the radius is the ring's whole reach, matching the test in the
    // pixel loop.
    const float reach = r.radius + 17.5f;
    const float x0 = std::floor(r.centre.x - reach), x1 = std::ceil(r.centre.x + reach);
    const float y0 = std::floor(r.centre.y - reach), y1 = std::ceil(r.centre.y + reach);
    if (live_count == 0) {
      box_x0 = x0, box_x1 = x1, box_y0 = y0, box_y1 = y1;
    } else {
      box_x0 = std::min(box_x0, x0), box_x1 = std::max(box_x1, x1);
      box_y0 = std::min(box_y0, y0), box_y1 = std::max(box_y1, y1);
    }
    live[live_count++] = r;
  }
  if (live_count == 0) return;
  // Both ends inclusive, held inside the canvas.
  box_x0 = std::max(box_x0, 0.0f), box_y0 = std::max(box_y0, 0.0f);
  box_x1 = std::min(box_x1, W - 1.0f), box_y1 = std::min(box_y1, H - 1.0f);
  if (!(box_x0 <= box_x1 && box_y0 <= box_y1)) return;
  // Taken after lensPass, so ring displacement reads the lens output.
  if (displace) std::memcpy(refract_scratch, canvas.color, canvas.pixel_count * sizeof(Color));

  const uint32_t xa = uint32_t(box_x0), xb = uint32_t(box_x1), ya = uint32_t(box_y0), yb = uint32_t(box_y1);
  for (uint32_t y = ya; y <= yb; ++y) {
    const float py = float(y) + 0.5f;
    for (uint32_t x = xa; x <= xb; ++x) {
      const float px = float(x) + 0.5f;
      float o = 0.0f, m0 = 0.0f, m1 = 0.0f, tg = 0.0f, Dx = 0.0f, Dy = 0.0f;
      for (int n = 0; n < live_count; ++n) {
        const LiveRing& ring = live[n];
        const float ex = px - ring.centre.x, ey = py - ring.centre.y;
        const float r = std::sqrt(ex * ex + ey * ey);
        if (r < std::max(ring.radius - 17.5f, 0.0f) || r > ring.radius + 17.5f) continue;
        const float e = r - ring.radius;
        const float u = e / 7.0f;
        const float F = std::exp(-(u * u));
        const float s = ring.strength;
        // A bright band from the radius outward, a dark trough further in.
        o += (0.6993f * u * F + 0.45f * F) * s;
        if (displace && r > 0.001f) {
          // Subtracting the offset moves the sample toward the ring centre, by about 8 × s × F
          // pixels.
          const float push = 8.0f * s * F / r;
          Dx -= ex * push;
          Dy -= ey * push;
        }
        m0 = std::max(m0, 0.35f * s * (F * F) * (1.0f - ring.age_share));
        const float el = e / 1.6f;
        m1 = std::max(m1, 0.6f * s * std::exp(-(el * el)));
        tg = std::max(tg, 0.9f * s * (F * F));
      }
      if (o == 0.0f && m1 <= 0.002f && Dx == 0.0f && Dy == 0.0f) continue;
      const uint64_t idx = uint64_t(y) * Wi + x;
      Color col = canvas.color[idx];
      if (displace && (std::fabs(Dx) > 0.03f || std::fabs(Dy) > 0.03f))
        col = sampleScratch(Wi, Hi, float(x) + Dx, float(y) + Dy);
      const Color sampled = col;
      const float M = maxChannel(col);
      if (std::fabs(o) > 0.002f && M > 0.002f) {
        // k = 1/(o + 1) - 1: o = 1 gives k = -0.5 and brightens, while negative o darkens. o is
        // held at -0.9 so the divisor stays at 0.1 or more.
        const float k = 1.0f / (std::max(o, -0.9f) + 1.0f) - 1.0f;
        col = col * std::min(std::pow(M, k), 2.2f);
      }
      if (m0 > 0.002f) {
        const float n = std::max(M, 0.35f);
        // Tints toward pink at brightness of at least 0.35, strongest while the ring is young.
        col = lerp(col, Color{n, 0.06f * n, 0.45f * n}, std::min(m0, 1.0f));
      }
      // A thin white line right at the radius.
      if (m1 > 0.002f) col = lerp(col, Color{1.0f, 1.0f, 1.0f}, std::min(m1, 1.0f));
      canvas.color[idx] = col;
      Color& glw = canvas.glow[idx];
      // The trough dims glow; otherwise the bright band adds glow from the colour as sampled,
      // before tint.
      if (o < -0.002f) {
        glw = glw * std::max(0.5f * o + 1.0f, 0.0f);
      } else if (tg > 0.002f) {
        glw = {glw.r + tg * sampled.r, glw.g + tg * sampled.g, glw.b + tg * sampled.b};
      }
    }
  }
}

}  // namespace

void drawPlasma(Canvas& canvas, float t) {
  // t = 30 gives q = 2 and f = 8, so preset 2 blends into preset 3 by smoothstep(0.4).
  const float q = std::floor(t / 11.0f);
  const float f = t - 11.0f * q;
  const PlasmaPreset& A = plasma_presets[wrapIndex(q, 5)];
  const PlasmaPreset& B = plasma_presets[wrapIndex(q + 1.0f, 5)];
  const float e = f < 6.0f ? 0.0f : smoothstep((f - 6.0f) / 5.0f);
  const bool mix = e > 0.001f;

  // Canvas settings follow the same cross-fade, and the vignette is rebuilt after it changes.
  canvas.glow_decay = A.glow_decay + (B.glow_decay - A.glow_decay) * e;
  canvas.scanline = A.palette->scanline + (B.palette->scanline - A.palette->scanline) * e;
  canvas.vignette = A.palette->vignette + (B.palette->vignette - A.palette->vignette) * e;
  rebuildVignette(canvas);

  const uint32_t Wi = canvas.width, Hi = canvas.height;
  const float W = float(Wi), H = float(Hi);
  // Centres of the two radial waves, shared by both presets so the blend stays coherent.
  const Point2f c1{W / 2.0f + 0.3f * W * std::cos(0.4f * t), H / 2.0f + 0.32f * H * std::sin(0.33f * t)};
  const Point2f c2{W / 2.0f + 0.34f * W * std::cos(0.27f * t + 2.0f), H / 2.0f + 0.3f * H * std::sin(0.41f * t + 1.0f)};
  const PresetFrame fa = presetFrame(A, t);
  // The second preset is worked out only during a cross-fade.
  const PresetFrame fb = mix ? presetFrame(B, t) : fa;
  const float hw = W / 2.0f, hh = H / 2.0f;

  for (uint32_t i = 0; i < Hi; ++i) {
    Color* row_color = canvas.color + uint64_t(i) * Wi;
    Color* row_glow = canvas.glow + uint64_t(i) * Wi;
    for (uint32_t j = 0; j < Wi; ++j) {
      Color ca, ga;
      plasmaPixel(fa, float(j), float(i), hw, hh, t, c1, c2, ca, ga);
      if (mix) {
        Color cb, gb;
        plasmaPixel(fb, float(j), float(i), hw, hh, t, c1, c2, cb, gb);
        ca = lerp(ca, cb, e);
        ga = lerp(ga, gb, e);
      }
      row_color[j] = ca;
      Color& glw = row_glow[j];
      // Colour is replaced but glow is added to whatever the glow plane holds.
      glw = {glw.r + ga.r, glw.g + ga.g, glw.b + ga.b};
    }
  }
}

void refractLensesAndRings(Canvas& canvas, float t) {
  if (canvas.width == 0 || canvas.height == 0) return;
  const float b = t * beats_per_second;
  // Displacement needs the scratch plane; larger canvases get only the brightness changes.
  const bool displace = canvas.pixel_count <= refract_room;
  lensPass(canvas, b, displace);
  ringPass(canvas, b, displace);
}

void drawLetterbox(Canvas& canvas, float beats) {
  const uint32_t H = canvas.height;
  if (H <= 68) return;
  // Same margin as the roll bars: the rows outside a 68-row middle, split evenly.
  const uint32_t n = (H - 68) / 2;
  // The pattern moves one slot every 0.3 beats and wraps at 28.
  float s = std::fmod(beats / 0.3f, 28.0f);
  if (s < 0.0f) s += 28.0f;
  float w[letterbox_rows + 1] = {};
  const int64_t rows = std::min<int64_t>(n, letterbox_rows);
  for (int i = 0; i < 28; ++i) {
    if (!letterbox_pattern[i]) continue;
    float pos = std::fmod(float(i) - s, 28.0f);
    if (pos < 0.0f) pos += 28.0f;
    // pos ends in (-1, 27], so a line leaving the top splits its weight onto row 0 instead of
    // vanishing.
    if (pos > 27.0f) pos -= 28.0f;
    const float fl = std::floor(pos);
    const float fr = pos - fl;
    const int64_t k = int64_t(fl);
    if (k >= 0 && k < rows) w[k] += 1.0f - fr;
    if (k + 1 >= 0 && k + 1 < rows) w[k + 1] += fr;
  }
  for (int64_t j = 0; j < rows; ++j) {
    // amount is 0 where a line fully covers a row and 1 where no line does; the mirrored bottom
    // row gets the same value.
    const float amount = 1.0f - std::min(w[j], 1.0f);
    fadeCanvasRow(canvas, int32_t(j), amount);
    fadeCanvasRow(canvas, int32_t(H - 1 - j), amount);
  }
  // The outer 8 rows at top and bottom go black in both planes whatever the pattern.
  for (uint32_t j = 0; j < 8; ++j) {
    for (uint32_t row : {j, H - 1 - j}) {
      std::fill_n(canvas.color + uint64_t(row) * canvas.width, canvas.width, Color{});
      std::fill_n(canvas.glow + uint64_t(row) * canvas.width, canvas.width, Color{});
    }
  }
}

void setBeatFlash(Canvas& canvas, float t) {
  const float b = beats_per_second * t;
  float flashes = 0.0f;
  for (float k : {32.0f, 40.0f, 48.0f, 56.0f, 64.0f}) {
    // Flashes every 8 beats from 32 to 64, each decaying over 1.5 beats: b = 32.75 adds 0.45 ×
    // 0.125 ≈ 0.056.
    if (k <= b && b <= k + 1.5f) {
      const float a = 1.0f - (b - k) / 1.5f;
      flashes += 0.45f * (a * a * a);
    }
  }
  const float tick = 1.0f - (b - std::floor(b));
  // The beat tick is a cube that falls from 1 on each beat, scaled by beatRamp, with the flashes
  // added on top.
  canvas.fade = 0.07f * (tick * tick * tick) * beatRamp(b) + flashes;
  canvas.fade_color = {0.85f, 0.93f, 1.0f};
}
