// The deep: a volumetric glow marched on every CPU, glowing roots with lightning arcs, a
// high-contrast grey revealed through the trails of two discs, fringed, grained and toned teal,
// then split by a rising wavy horizon into cyan and magenta; pulses, a white flash and text cards.
#include <algorithm>
#include <cmath>

#include "engine/canvas.h"
#include "engine/maths.h"
#include "engine/row_workers.h"
#include "scenes/middle/deep_branches.h"
#include "scenes/middle/deep_cards.h"
#include "scenes/middle/deep_march.h"
#include "scenes/scenes.h"

namespace {

constexpr float scene_start = 152.57143f;
// The largest Canvas the disc field and the fringe serve.
constexpr uint64_t plane_pixels = 327680;
constexpr float disc_radius = 30.0f;

// Rebuilt in each frame that uses them, on the scene's thread only.
float field_plane[plane_pixels];
float grey_plane[plane_pixels];

void deepRows(const void* job, uint32_t first, uint32_t end) {
  renderDeepRows(*static_cast<const DeepJob*>(job), first, end);
}

void* theDeepThreadEntry(void* row_job) {
  runRowJob(row_job, deepRows);
  return nullptr;
}

// The low 32 bits of floor(x), through a signed integer (x may be negative); 0 when not finite.
uint32_t wrappedFloor(float x) {
  const float f = std::floor(x);
  if (!(std::fabs(f) < 0x1p62f)) return 0;
  return uint32_t(int64_t(f));  // modular: the low 32 bits
}


// One disc's soft trail at time T, strength v, kept where it is brightest.
void addDisc(float* plane, uint32_t W, uint32_t H, float T, float v) {
  const float Wf = float(W), Hf = float(H);
  const float centres[2][2] = {
      {(0.4f * std::sin(0.63f * T) + 0.5f) * Wf, (0.38f * std::sin(0.41f * T + 1.3f) + 0.5f) * Hf},
      {(0.4f * std::sin(0.63f * T + 2.1f) + 0.5f) * Wf, (0.38f * std::sin(0.41f * T + 3.7f + 1.3f) + 0.5f) * Hf},
  };
  for (const auto& c : centres) {
    const float rx = std::round(c[0]), ry = std::round(c[1]);
    int64_t x0, x1, y0, y1;
    if (!pixelSpan(rx - disc_radius, rx + disc_radius + 1.0f, W, x0, x1)) continue;
    if (!pixelSpan(ry - disc_radius, ry + disc_radius + 1.0f, H, y0, y1)) continue;
    for (int64_t y = y0; y < y1; ++y) {
      const float dy = float(y) - c[1];
      const float dy2 = dy * dy;
      if (!(dy2 < 900.0f)) continue;
      float* row = plane + uint64_t(y) * W;
      for (int64_t x = x0; x < x1; ++x) {
        const float dx = float(x) - c[0];
        const float d = std::sqrt(dx * dx + dy2) / disc_radius;
        if (!(d < 1.0f)) continue;
        row[x] = std::max(row[x], smoothstep((1.0f - d) / 0.985f) * v);
      }
    }
  }
}

constexpr int trail_discs = 110;
inline float trailTime(int i) { return 2.0f + 0.2f * float(i); }

// The first `discs` trail discs for a W x H canvas, added in order; a frame later in the scene
// adds only the discs it has more, so the field costs one disc a frame instead of 111. Rebuilt
// from nothing for another size or an earlier time: the same additions in the same order.
float trail_plane[plane_pixels];
struct TrailCache {
  uint32_t width = 0, height = 0;
  int discs = 0;
};
TrailCache trail_cache;

// Every position of the two discs since beat 2, every 0.2 beat, leaves a soft trail.
void buildField(uint32_t W, uint32_t H, float b) {
  const uint64_t pixels = uint64_t(W) * H;
  int discs = 0;  // the times rise with i: the discs drawn are a prefix
  while (discs < trail_discs && !(trailTime(discs) > b)) ++discs;
  TrailCache& cache = trail_cache;
  if (cache.width != W || cache.height != H || discs < cache.discs) {
    std::fill_n(trail_plane, pixels, 0.0f);
    cache = {W, H, 0};
  }
  for (; cache.discs < discs; ++cache.discs) addDisc(trail_plane, W, H, trailTime(cache.discs), 1.0f);
  std::copy_n(trail_plane, pixels, field_plane);
  addDisc(field_plane, W, H, b, 1.25f);
}

// The grey plane sampled bilinearly, coordinates clamped to the canvas.
float sampleGrey(uint32_t W, uint32_t H, float sx, float sy) {
  sx = std::clamp(sx, 0.0f, float(W - 1));
  sy = std::clamp(sy, 0.0f, float(H - 1));
  const float fx0 = std::floor(sx), fy0 = std::floor(sy);
  const uint32_t x0 = uint32_t(fx0), y0 = uint32_t(fy0);
  const uint32_t x1 = x0 + 1 < W ? x0 + 1 : x0;
  const uint32_t y1 = y0 + 1 < H ? y0 + 1 : y0;
  const float ax = sx - fx0, ay = sy - fy0;
  const float* r0 = grey_plane + uint64_t(y0) * W;
  const float* r1 = grey_plane + uint64_t(y1) * W;
  const float top = r0[x0] + (r0[x1] - r0[x0]) * ax;
  const float bottom = r1[x0] + (r1[x1] - r1[x0]) * ax;
  return top + (bottom - top) * ay;
}

struct GreyLook {
  float contrast = 1;
  bool invert = false;
  bool field_on = false;
  float open = 0;  // how far the field's hold-down has opened
};

float greyOf(const GreyLook& look, Color c, uint64_t at) {
  float g = std::clamp((luma(c) - 0.12f) * look.contrast + 0.12f, 0.0f, 1.0f);
  if (look.invert) g = 1.0f - g;
  if (look.field_on) {
    const float M = std::min(field_plane[at], 1.0f) * 0.74f + 0.26f;
    g = g * (M + (1.0f - M) * look.open);
  }
  return g;
}

}  // namespace

void renderTheDeep(Canvas& canvas, float t) {
  const float l = t - scene_start;
  const float b = l * 140.0f / 60.0f;
  const uint32_t W = canvas.width, H = canvas.height;

  // 1. Look.
  setCanvasLook(canvas, 0.8f, 0.7f, 0.28f);

  // 2. March on every CPU.
  DeepJob job;
  job.color = canvas.color;
  job.color_len = canvas.pixel_count;
  job.glow = canvas.glow;
  job.glow_len = canvas.pixel_count;
  job.width = int32_t(W);
  job.height = int32_t(H);
  job.time = l;
  float n[3] = {std::sin(0.2f * l), std::sin(0.2f * l + 1.0f), std::sin(0.2f * l + 2.0f)};
  const float nlen = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int i = 0; i < 3; ++i) job.mirror_normal[i] = nlen > 1e-9f ? n[i] / nlen : n[i];
  job.gain = 1.0f;
  renderRowsInParallel(&job, H, deepRows, theDeepThreadEntry);

  // 3. Roots and arcs, toned with the rest by the screen pass.
  drawBranchesAndArcs(canvas, b);

  // 4. Screen pass set-up.
  const float w = 1.0f - smoothstep((b - 4.0f) / 10.0f);
  GreyLook look;
  look.contrast = 23.0f * (w * w) + 1.0f;
  look.invert = 0.0f <= b && b < 1.0f;
  const float vis = smoothstep((b - 1.0f) / 2.0f) * (1.0f - smoothstep((b - 18.0f) / 4.0f));
  const bool fits = uint64_t(W) * H <= plane_pixels;
  const bool sampling = vis > 0.002f && fits;
  look.open = smoothstep((b - 12.0f) / 4.0f);
  look.field_on = fits && look.open < 1.0f && b >= 2.0f;
  const float dx = vis * std::cos(0.06f * b), dy = vis * std::sin(0.06f * b);

  // 5. The discs' trails.
  if (look.field_on) buildField(W, H, b);

  // 6. Grey of every pixel, for the displaced samples.
  if (sampling)
    for (uint64_t i = 0; i < canvas.pixel_count; ++i) grey_plane[i] = greyOf(look, canvas.color[i], i);

  // 7. Screen pass.
  const float I = smoothstep((b - 26.0f) / 8.0f);
  const float base = 1.8f * I - 0.35f;
  const float amp = 0.19f * I + 0.03f;
  const float dc = smoothstep(b - 1.0f);
  const float gk = smoothstep((b - 4.0f) / 10.0f);
  // Through a signed integer: before the scene starts the floor is negative.
  const uint32_t seed = wrappedFloor(3600.0f * b / 140.0f / 3.0f) * 0xC2B2AE35u;
  const float mix_odd = smoothstep((b - 16.0f) / 2.0f);
  const float mix_even = smoothstep((b - 19.0f) / 2.0f);
  const float Wf = float(W), Hf = float(H);
  for (uint32_t y = 0; y < H; ++y) {
    const float rowmix = (y & 1u) ? mix_odd : mix_even;
    const float v = 1.0f - float(y) / Hf;
    const uint32_t rseed = y * 0x85EBCA6Bu ^ seed;
    const uint64_t row = uint64_t(y) * W;
    for (uint32_t x = 0; x < W; ++x) {
      const uint64_t at = row + x;
      const Color c = canvas.color[at];
      const Color g = canvas.glow[at];
      const float Y = luma(c);

      float m, fx = 0.0f, fy = 0.0f;
      if (sampling) {
        const float A = sampleGrey(W, H, float(x) + dx, float(y) + dy);
        const float B = sampleGrey(W, H, float(x) - dx, float(y) - dy);
        m = std::min(A, B);
        fx = (A - m) / 2.0f;
        fy = (B - m) / 2.0f;
      } else {
        m = greyOf(look, c, at);
      }
      const Color fringe{fy + 0.16f * fx, 0.86f * fx + 0.28f * fy, fx + 0.72f * fy};

      // Grain and teal tone.
      float tone_r = m, tone_g = m, grey = m;
      if (dc > 0.0f) {
        uint32_t h = rseed ^ (x * 0x9E3779B9u);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 13;
        const float r = float(h & 0xFFFFu) / 65535.0f - 0.5f;
        float M = m * 0.9925f + (r + 1.0f) * 0.0075f;
        M = std::clamp(M + (1.0f - M) * 0.3f * r * M, 0.0f, 1.0f);
        const float N = smoothstep(M / 0.34f);
        tone_r = m + (M * (0.34f + 0.59f * N) - m) * dc;
        tone_g = m + (M * (0.62f + 0.35f * N) - m) * dc;
        grey = m + (M - m) * dc;
      }
      const Color P{tone_r + fringe.r, tone_g + fringe.g, grey + fringe.b};

      const float gl = luma(g) * gk;
      const float N2 = smoothstep(gl / 0.34f);
      const Color Q{gl + (gl * (0.34f + 0.59f * N2) - gl) * dc + 0.12f * fringe.r,
                    gl + (gl * (0.62f + 0.35f * N2) - gl) * dc + 0.12f * fringe.g, gl + 0.12f * fringe.b};

      // The horizon: cyan above the wavy line, magenta below.
      const float xc = float(x) / Wf;
      const float line = (xc - 0.5f) * 0.35f + base +
                         amp * (std::sin(1.7f * b + 19.0f * xc) + 0.45f * std::sin(2.63f * 19.0f * xc - 0.71f * 1.7f * b));
      const float e = v - line;
      const float N3 = smoothstep((e + 0.1f) / 0.2f);
      const Color side{1.0f - 0.9f * N3, 0.3f + 0.5f * N3, 0.8f + 0.2f * N3};

      Color out = P + (side * Y - P) * rowmix;
      canvas.glow[at] = Q + (side * gl - Q) * rowmix;
      // exp(-e^2 / 0.0004) <= 0.002 once e^2 passes 0.0025: skip the exponential there.
      const float e2 = e * e;
      if (e2 < 0.0025f) {
        const float lg = std::exp(-e2 / 0.0004f);
        if (lg > 0.002f) out = out + Color{0.5f * lg, 0.48f * lg, 0.5f * lg};
      }
      canvas.color[at] = out;
    }
  }

  // 8. Pulses keep their colour: drawn after the screen pass.
  drawBranchPulses(canvas, b, look.field_on ? field_plane : nullptr, look.open);

  // 9. White flash on the first two beats.
  if (b >= 0.0f) {
    float J = std::exp(-5.5f * b);
    if (b >= 1.0f) J = std::max(J, 0.25f * std::exp(-5.5f * (b - 1.0f)));
    if (J > 0.003f) {
      canvas.fade = J;
      canvas.fade_color = {1.0f, 1.0f, 1.0f};
    }
  }

  // 10. Cards.
  if (l >= 0.0f) drawDeepCards(canvas, b);
}
