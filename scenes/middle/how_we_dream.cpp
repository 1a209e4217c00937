/*
 * Renders the scene's frame in layers. dreamJob first turns local time into a read-only job: a
 * colour schedule blended over beats, a fractional march step count and a unit mirror normal.
 * renderDreamRows then marches every pixel's ray through scaled box folds, several lanes at a
 * time, overwriting colour and adding 0.9 of it to glow. renderHowWeDream next adds light beams,
 * logo plates, logo reveals and the rising poem over that fractal, in that order. Each row call
 * writes only rows [first, end) of the planes and only reads the job.
 */
#include "scenes/middle/how_we_dream.h"

#include <algorithm>
#include <cmath>

#include "engine/font.h"
#include "engine/lanes.h"
#include "engine/maths.h"
#include "engine/row_workers.h"
#include "scenes/common/logo_plate.h"
#include "scenes/middle/logo_reveal.h"
#include "scenes/scenes.h"

const LetterCard dream_poem[dream_poem_lines] = {
    {.text = "AND OH HOW WE DREAM", .duration = 12.0f},
    {.text = "WE WANDER THE VBLANK", .duration = 12.0f},
    {.text = "A THOUSAND WORLDS A SECOND", .duration = 13.0f},
    {.text = "HAND US ONE LINE OF MATH", .duration = 10.0f},
    {.text = "WE HAND YOU BACK A UNIVERSE", .duration = 12.0f},
};

namespace {

using namespace lanes;

constexpr float scene_start = 97.7142868f;  // seconds: global beat 228
// Equals the sum of the five card durations (12 + 12 + 13 + 10 + 12), so any poem beat below it
// falls inside some line.
constexpr float poem_end = 59.0f;
// The fold factors: sqrt(k) for fold k.
const float fold_root[6] = {0.0f, 1.0f, std::sqrt(2.0f), std::sqrt(3.0f), 2.0f, std::sqrt(5.0f)};

inline float lerp(float a, float b, float f) { return a + (b - a) * f; }

// One row's shared values.
struct DreamRow {
  // yy is the row index flipped so that 0 is the bottom row, v = 2 yy - height is the ray's
  // vertical component, and sy = sin(time + yy) feeds the per-pixel jitter.
  float yy, v, sy;
};

// tanh(z), with z clamped at +-10 where it is 1 to float precision.
template <class V, bool rounded>
LANES_INLINE V tanhLanes(V z) {
  // The clamp keeps exp finite: unclamped, a large z would give inf / inf = NaN. For example, z =
  // 50 becomes 10, e = exp(20) ≈ 4.85e8 and t rounds to 1; the selects then force exactly ±1
  // beyond ±10.
  const V e = vexp<V, rounded>(splat<V>(2.0f) * vclamp(z, -10.0f, 10.0f));
  const V t = (e - splat<V>(1.0f)) / (e + splat<V>(1.0f));
  return select(z > splat<V>(10.0f), splat<V>(1.0f), select(z < splat<V>(-10.0f), splat<V>(-1.0f), t));
}

// |((p - 1) mod 2) - 1|, mod taken as x - 2 floor(x / 2): how far p lies from the nearest even whole number.
// A floor of -0 changes m only from -0 to +0, and then m - 1 is -1 either way.
template <class V, bool rounded>
LANES_INLINE V foldAxis(V p) {
  const V a = p - splat<V>(1.0f);
  // Example: p = 2.5 gives a = 1.5, floor(0.75) = 0, m = 1.5 and |0.5| = 0.5, the distance to 2.
  // For p = -0.3: a = -1.3, floor(-0.65) = -1, m = 0.7, and the result is 0.3.
  const V m = a - splat<V>(2.0f) * vfloorSignedZero<V, rounded>(a * splat<V>(0.5f));
  return vabs(m - splat<V>(1.0f));
}

// The march for the pixels in columns x of one row, as colours in [0, 1].
template <class V, bool rounded>
LANES_INLINE void marchPixels(const DreamJob& job, const DreamRow& row, V x, V (&out)[3]) {
  const float W = float(job.width), H = float(job.height), T = job.time;
  const float nx = job.mirror_normal[0], ny = job.mirror_normal[1], nz = job.mirror_normal[2];

  // The jittered view ray, mirrored in the plane of the mirror normal.
  const V q = splat<V>(row.sy) * x + vsin(splat<V>(T) + x) * splat<V>(row.yy);
  // j lies in [0.7, 1) and becomes the ray's length after normalisation, so each pixel's march
  // samples at slightly different distances.
  const V j = splat<V>(0.7f) + splat<V>(0.3f) * (q - vfloor(q));
  const V u = splat<V>(2.0f) * x - splat<V>(W);
  const V v = splat<V>(row.v), h = splat<V>(-H);
  const V len = vsqrt(u * u + v * v + h * h);
  const auto long_enough = len > splat<V>(1e-9f);
  // Dividing by 1 when len is tiny keeps the ray unnormalised instead of producing inf or NaN.
  const V div = select(long_enough, len, splat<V>(1.0f));
  V rx = j * u, ry = j * v, rz = j * h;
  rx = select(long_enough, rx / div, rx);
  ry = select(long_enough, ry / div, ry);
  rz = select(long_enough, rz / div, rz);
  // Reflection r - 2 (r·n) n. dreamJob normalises n, so the ray keeps its length j.
  const V dot2 = splat<V>(2.0f) * (rx * splat<V>(nx) + ry * splat<V>(ny) + rz * splat<V>(nz));
  rx = rx - dot2 * splat<V>(nx);
  ry = ry - dot2 * splat<V>(ny);
  rz = rz - dot2 * splat<V>(nz);

  // sqrt(k) for folds k = 1 .. fold_count (at most 5), then a partial fold when it weighs.
  float factor[6];
  int fold_steps = 0;
  // With fold_count 5 the factors are 1, √2, √3, 2 and √5. A fold_fraction of 0.5 adds 1 + (√6 -
  // 1)·0.5 ≈ 1.72 as a sixth factor, which is why factor has six slots.
  for (int k = 1; k <= 5 && float(k) <= job.fold_count; ++k) factor[fold_steps++] = fold_root[k];
  if (job.fold_fraction > 0.001f) factor[fold_steps++] = 1.0f + (std::sqrt(6.0f) - 1.0f) * job.fold_fraction;
  // The running product of the factors, and whether the first fold is by one: then its product
  // and its quotient are exact and skipped, and the loop below asks nothing per step.
  float scale[6];
  float K = 1.0f;
  // scale[k] is the product of factors 0..k; for the five whole folds that is 1, 1.414, 2.449,
  // 4.899 and 10.95. Dividing a fold's distance by it maps that distance back to unscaled units.
  for (int k = 0; k < fold_steps; ++k) scale[k] = K = K * factor[k];
  const int first_scaled = fold_steps > 0 && factor[0] == 1.0f ? 1 : 0;
  const float fly = 1.5f * T;  // the camera flies toward -z
  const float f0 = job.channel_freq[0], f1 = job.channel_freq[1], f2 = job.channel_freq[2];

  V s = splat<V>(0.0f), R = s, G = s, B = s;
  // A negative step_count marches as zero. For m = 40.3 the count is 40 and the fraction 0.3, so i
  // runs from 0 to 40 and the 41st sample is weighted 0.3. With a count and a fraction both zero,
  // last is -1, nothing is sampled and the output is tanh(0)² = 0.
  const int32_t count = std::max(job.step_count, 0);
  // The fractional last step is skipped when its weight is negligible.
  const int32_t last = job.step_fraction < 0.001f ? count - 1 : count;
  for (int32_t i = 0; i <= last; ++i) {
    // s is the distance travelled along the ray. It starts at 0 and advances by half the estimate
    // E each step.
    const V px = rx * s, py = ry * s, pz = rz * s;
    // The ceil of 100·px·py perturbs each axis by at most 0.0033, a fine ripple. Subtracting fly
    // moves the sampled space along z with time.
    const V c = -vfloor<V, rounded>(-(splat<V>(100.0f) * px * py));  // ceil
    V Px = px + splat<V>(0.0033f) * vsin(px + c);
    V Py = py + splat<V>(0.0033f) * vsin(py + c);
    V Pz = pz + splat<V>(0.0033f) * vsin(pz + c) - splat<V>(fly);

    V E = splat<V>(0.0f);
    if (first_scaled) {
      const V box = vmax(vmax(foldAxis<V, rounded>(Px), foldAxis<V, rounded>(Py)), foldAxis<V, rounded>(Pz));
      // E starts at 0 and only takes maxima, so it is never negative and sqrt(E) below stays
      // defined.
      E = vmax(E, splat<V>(0.85f) - box);
    }
    for (int k = first_scaled; k < fold_steps; ++k) {
      const V f = splat<V>(factor[k]);
      Px = Px * f;
      Py = Py * f;
      Pz = Pz * f;
      const V box = vmax(vmax(foldAxis<V, rounded>(Px), foldAxis<V, rounded>(Py)), foldAxis<V, rounded>(Pz));
      E = vmax(E, (splat<V>(0.85f) - box) / splat<V>(scale[k]));
    }

    // light peaks at 100 where E is 0, so samples near a surface dominate the sums.
    V light = splat<V>(1.0f) / (vsqrt(E) + splat<V>(0.01f));
    if (i == count) light = splat<V>(job.step_fraction) * light;
    // exp(sin(...)) stays within [1/e, e]. Each channel therefore cycles along the ray at its own
    // frequency and phase, scaled by its gain.
    R = R + light * vexp<V, rounded>(vsin(splat<V>(f0) * s + splat<V>(job.red_phase))) * splat<V>(job.red_gain);
    G = G + light * vexp<V, rounded>(vsin(splat<V>(f1) * s + splat<V>(job.green_phase))) * splat<V>(job.green_gain);
    B = B + light * vexp<V, rounded>(vsin(splat<V>(f2) * s + splat<V>(job.blue_phase))) * splat<V>(job.blue_gain);
    s = s + splat<V>(0.5f) * E;
  }
  // tanh(R / 3950) maps the unbounded sum into [0, 1), and squaring darkens the low end.
  const V tr = tanhLanes<V, rounded>(R / splat<V>(3950.0f));
  const V tg = tanhLanes<V, rounded>(G / splat<V>(3950.0f));
  const V tb = tanhLanes<V, rounded>(B / splat<V>(3950.0f));
  out[0] = tr * tr;
  out[1] = tg * tg;
  out[2] = tb * tb;
}

LANES_INLINE float laneColumns(float, int x0) { return float(x0); }
LANES_INLINE F8 laneColumns(F8, int x0) {
  // Each lane holds its own column index x0 + lane as a float. The F8x2 version below covers
  // 2·lane_count columns, its second half starting at x0 + lane_count.
  return toFloat(I8{0, 1, 2, 3, 4, 5, 6, 7} + splatInt<F8>(x0));
}
LANES_INLINE F8x2 laneColumns(F8x2, int x0) { return {laneColumns(F8{}, x0), laneColumns(F8{}, x0 + lane_count)}; }

// The march for columns [x0, x0 + width) of a row, clipped at the row's end.
template <class V, int width, bool rounded>
LANES_INLINE void marchColumns(const DreamJob& job, const DreamRow& row, uint64_t x0, Color* color, Color* glow) {
  V c[3];
  marchPixels<V, rounded>(job, row, laneColumns(V{}, int(x0)), c);
  // Lanes past the row's end are marched but never stored.
  const int n = int(std::min<uint64_t>(width, job.width - x0));
  for (int i = 0; i < n; ++i) {
    const Color p{lane(c[0], i), lane(c[1], i), lane(c[2], i)};
    color[x0 + i] = p;
    Color& gl = glow[x0 + i];
    // Colour is overwritten while glow accumulates, so glow already in the plane survives under
    // the fractal.
    gl = {gl.r + 0.9f * p.r, gl.g + 0.9f * p.g, gl.b + 0.9f * p.b};
  }
}

// Columns in groups of `width` lanes of V, the last ones in groups of `tail_width` lanes of Tail.
template <class V, int width, class Tail = V, int tail_width = width, bool rounded = false>
LANES_INLINE void renderRowsWith(const DreamJob& job, uint32_t first, uint32_t end) {
  end = std::min(end, job.height);
  const uint64_t W = job.width;
  // Planes smaller than width × height make the call draw nothing at all.
  if (W == 0 || job.color.size() < W * job.height || job.glow.size() < W * job.height) return;
  for (uint32_t y = first; y < end; ++y) {
    DreamRow row;
    row.yy = float(job.height) - 1.0f - float(y);
    row.v = 2.0f * row.yy - float(job.height);
    row.sy = vsin(job.time + row.yy);
    Color* color = job.color.data() + uint64_t(y) * W;
    Color* glow = job.glow.data() + uint64_t(y) * W;
    uint64_t x0 = 0;
    // The wide loop stops while at least one tail group would remain. With width 2w and tail w, a
    // row of 5w columns runs wide groups at 0 and 2w and one tail group at 4w; marchColumns clips
    // any overhang past the row.
    for (; x0 + tail_width < W; x0 += width) marchColumns<V, width, rounded>(job, row, x0, color, glow);
    for (; x0 < W; x0 += tail_width) marchColumns<Tail, tail_width, rounded>(job, row, x0, color, glow);
  }
}

}  // namespace

// Starts from 40 and adds 10 that rises over beats 0–4, plus three bumps of 20 that rise from
// beats 2, 26 and 50 and fall from beats 10, 34 and 58, each transition four beats wide. At beat 8
// this gives 40 + 10 + 20 = 70. The clamp keeps the count within [1, 200].
float dreamStepCount(float e) {
  auto S = smoothstep;
  const float m = 40.0f + 10.0f * S(e / 4.0f) + 20.0f * (S((e - 2.0f) / 4.0f) - S((e - 10.0f) / 4.0f)) +
                  20.0f * (S((e - 26.0f) / 4.0f) - S((e - 34.0f) / 4.0f)) +
                  20.0f * (S((e - 50.0f) / 4.0f) - S((e - 58.0f) / 4.0f));
  return std::clamp(m, 1.0f, 200.0f);
}

DreamJob dreamJob(Canvas& canvas, float x) {
  // Every lerp below starts from the DreamJob defaults, so each earlier blend is the starting
  // value of the next one.
  DreamJob job;
  job.color = std::span<Color>(canvas.color, canvas.pixel_count);
  job.glow = std::span<Color>(canvas.glow, canvas.pixel_count);
  job.width = canvas.width;
  job.height = canvas.height;
  job.time = x;
  const float e = x / seconds_per_beat;

  // Each change blends from the value before it over four beats, in this order.
  const float a = smoothstep((e - 12.0f) / 4.0f);
  job.green_gain = lerp(job.green_gain, 1.0f, a);
  const float b = smoothstep((e - 44.0f) / 4.0f);
  job.green_phase = lerp(job.green_phase, 0.5f, b);
  job.blue_phase = lerp(job.blue_phase, 1.0f, b);
  job.red_gain = lerp(job.red_gain, 0.55f, b);
  job.green_gain = lerp(job.green_gain, 1.05f, b);
  job.blue_gain = lerp(job.blue_gain, 1.5f, b);
  const float c = smoothstep((e - 56.0f) / 4.0f);
  job.channel_freq[0] = lerp(job.channel_freq[0], 0.5f, c);
  job.channel_freq[1] = lerp(job.channel_freq[1], 0.5f, c);
  job.channel_freq[2] = lerp(job.channel_freq[2], 0.25f, c);
  job.red_phase = lerp(job.red_phase, 0.0f, c);
  job.green_phase = lerp(job.green_phase, 3.14f, c);
  job.blue_phase = lerp(job.blue_phase, 1.2f, c);
  job.red_gain = lerp(job.red_gain, 1.15f, c);
  job.green_gain = lerp(job.green_gain, 0.6f, c);
  job.blue_gain = lerp(job.blue_gain, 1.1f, c);

  const float m = dreamStepCount(e);
  // Example: m = 62.4 gives 62 whole steps and a step_fraction of 0.4.
  const float whole = std::floor(m);
  job.step_count = int32_t(whole);
  job.step_fraction = m - whole;

  // Three sines a radian apart turning at 0.4 rad/s, normalised to a unit normal. The guard keeps
  // the raw values when their length is negligible.
  const float n[3] = {std::sin(0.4f * x), std::sin(0.4f * x + 1.0f), std::sin(0.4f * x + 2.0f)};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int i = 0; i < 3; ++i) job.mirror_normal[i] = len > 1e-9f ? n[i] / len : n[i];
  return job;
}

namespace {

LANES_AVX2 void renderDreamRowsAvx2(const DreamJob& job, uint32_t first, uint32_t end) {
  // Two F8 vectors per group, with single F8 groups for the tail, using the rounded variants of
  // the lane maths.
  renderRowsWith<F8x2, 2 * lane_count, F8, lane_count, true>(job, first, end);
}

}  // namespace

void renderDreamRows(const void* job, uint32_t first, uint32_t end) {
  // The job arrives untyped so that it can pass through the row-worker interface. The instruction
  // path is chosen on every call.
  const DreamJob& j = *static_cast<const DreamJob*>(job);
  if (haveAvx2()) {
    renderDreamRowsAvx2(j, first, end);
  } else {
    renderRowsWith<F8, lane_count>(j, first, end);
  }
}

void renderDreamRowsOnePixel(const void* job, uint32_t first, uint32_t end) {
  renderRowsWith<float, 1>(*static_cast<const DreamJob*>(job), first, end);
}

void* howWeDreamThreadEntry(void* row_job) {
  runRowJob(row_job, renderDreamRows);
  return nullptr;
}

void drawGlowBeam(Canvas& canvas, int32_t row, float a, float x) {
  // A NaN amount fails !(a > 0.003) and returns too.
  if (row < 0 || uint32_t(row) >= canvas.height || !(a > 0.003f) || canvas.width == 0) return;
  Color* color = canvas.color + uint64_t(row) * canvas.width;
  Color* glow = canvas.glow + uint64_t(row) * canvas.width;
  for (uint32_t i = 0; i < canvas.width; ++i) {
    // Every pixel of the row gets a base of 0.55 of c, plus 0.45 more in a Gaussian five pixels
    // wide centred on x. At i = x, k = 1 and c = 0.5 a.
    const float t = (float(i) - x) / 5.0f;
    const float k = std::exp(-(t * t));
    const float c = 0.5f * a * (0.45f * k + 0.55f);
    color[i] = color[i] + Color{0.9f * c, 0.97f * c, c};
    const float p0 = 0.11f * a * (1.0f + 2.6f * k), p1 = 0.055f * a * k;
    glow[i] = glow[i] + Color{0.35f * p0 + 0.9f * p1, 0.62f * p0 + 0.97f * p1, p0 + p1};
  }
}

void drawDreamBeams(Canvas& canvas, float b) {
  // Active over beats 19–28, fading in over the first 1.5 beats and out over the last 1.5.
  // renderHowWeDream also calls it with e - 28, repeating the beam over beats 47–56.
  if (!(b >= 19.0f && b <= 28.0f)) return;
  const float a = std::min(smoothstep((b - 19.0f) / 1.5f), smoothstep((b - 28.0f) / -1.5f));
  if (!(a > 0.003f)) return;
  // In floats: a canvas under 20 rows gives a negative span, never a wrapped one.
  const float yb = (0.3f * std::sin(0.55f * b) + 0.5f + 0.16f * std::sin(1.31f * b + 1.7f)) *
                       (float(canvas.height) - 20.0f) +
                   10.0f;
  // x sweeps from -15 to width + 15 every two beats, entering and leaving off the canvas.
  const float x = (float(canvas.width) + 30.0f) * frac(b / 2.0f) - 15.0f;
  const float r = std::floor(yb);
  // Splits the beam over two rows for sub-pixel height: yb = 10.25 puts 0.75 of a on row 10 and
  // 0.25 on row 11.
  const float f = yb - r;
  const int32_t row = int32_t(r);
  drawGlowBeam(canvas, row, (1.0f - f) * a, x);
  drawGlowBeam(canvas, row + 1, f * a, x);
}

PoemLine dreamPoemLine(float e) {
  // Negative, NaN or past-the-end poem beats return index -1.
  if (!(e >= 0.0f) || e >= poem_end) return {};
  float start = 0.0f;
  for (int i = 0; i < dream_poem_lines; ++i) {
    const float end = start + dream_poem[i].duration;
    if (e < end) return {i, start};
    start = end;
  }
  return {};
}

void drawDreamPoem(Canvas& canvas, float x, float B) {
  if (!(x >= 0.0f)) return;
  const float e = x * 140.0f / 60.0f;
  const PoemLine line = dreamPoemLine(e);
  if (line.index < 0) return;
  const LetterCard& card = dream_poem[line.index];
  if (card.text.empty()) return;

  const float W = float(canvas.width), H = float(canvas.height);
  const float len = float(card.text.size());
  // Over a card's duration the line travels up both sides (2 (H + 12)) plus 13 pixels per letter.
  // Letter i starts 13 i behind the first, so the letters trail one another.
  const float P = (2.0f * (H + 12.0f) + 13.0f * len) * (e - line.start) / card.duration;
  const float fb = 1.0f - frac(B);
  const float g = (fb * fb * fb * 0.3f + 0.85f) * 1.2f * 0.32f;
  const float wA = 0.38f * (0.5f + 0.5f * std::sin(two_pi * e / 8.85f + 1.4f)) +
                   0.62f * (0.5f + 0.5f * std::sin(two_pi * e / 20.55f + 3.9f));
  const float wB = 0.38f * (0.5f + 0.5f * std::sin(two_pi * e / 6.9f + 2.3f)) +
                   0.62f * (0.5f + 0.5f * std::sin(two_pi * e / 16.5f + 0.7f));
  const float phase = two_pi * e / 16.0f;
  const int64_t w = canvas.width, h = canvas.height;
  const uint8_t* atlas = glyph_atlas_12x12.glyph_rows.bytes;

  for (size_t i = 0; i < card.text.size(); ++i) {
    const uint8_t ch = uint8_t(card.text[i]);
    if (ch == ' ') continue;
    const float o = P - 13.0f * float(i);
    if (!(o > 0.0f)) continue;
    float row, column, d;
    // For the first H + 12 of its travel a letter rises up the right side from row H to -12, over
    // a 0.5 dimming. For the next H + 12 it rises up the left side with no dimming; beyond that it
    // is gone.
    if (o < H + 12.0f) {
      row = H - o;
      column = (W - 20.0f) - 0.66f * W * wB;
      d = 0.5f;
    } else if (o < 2.0f * (H + 12.0f)) {
      row = 2.0f * H + 12.0f - o;
      column = 8.0f + 0.66f * W * wA;
      d = 0.0f;
    } else {
      continue;
    }
    const int64_t ri = int64_t(int32_t(row)), ci = int64_t(int32_t(column));
    if (!(ri > -13 && ri <= h)) continue;

    if (d > 0.0f) {
      // keep is 0.64 on the right side. A 13 × 13 box starting one pixel up and to the left of the
      // glyph is darkened behind the letter.
      const float keep = 1.0f - 0.72f * d;
      const int64_t r_end = std::min(ri + 13, h), c_end = std::min(ci + 13, w);
      for (int64_t r = std::max<int64_t>(ri, 1) - 1; r < r_end; ++r) {
        for (int64_t c = std::max<int64_t>(ci, 1) - 1; c < c_end; ++c) {
          const uint64_t p = uint64_t(r * w + c);
          canvas.color[p] = canvas.color[p] * keep;
          canvas.glow[p] = canvas.glow[p] * keep;
        }
      }
    }

    const GlyphLookup glyph = glyphIndex(ch);
    if (!glyph.found) continue;
    // Divides out the dimming (1 / 0.64 ≈ 1.56) so the letter blends with the canvas colour as it
    // was before the box darkened it.
    const float inv = 1.0f / (1.0f - 0.72f * d);
    for (int64_t tr = 0; tr < 12; ++tr) {
      const int64_t y = ri + tr;
      if (y < 0 || y >= h) continue;
      // A tint that varies with the row and the poem beat, cycling once every 16 poem beats.
      const float s = 0.5f + 0.5f * std::sin(0.08f * float(y) + phase);
      const Color a{(0.55f * s + 0.45f) * 0.55f, (0.8f - 0.35f * s) * 0.55f, (1.0f - 0.28f * s) * 0.55f};
      for (int64_t tc = 0; tc < 12; ++tc) {
        const int64_t xx = ci + tc;
        if (xx < 0 || xx >= w) continue;
        // The atlas stores glyphs of 12 rows × 12 columns × 4 bytes; pixels whose fourth byte is
        // zero are skipped.
        const uint8_t* px = atlas + ((glyph.index * 12 + uint64_t(tr)) * 12 + uint64_t(tc)) * 4;
        if (px[3] == 0) continue;
        const Color k{float(px[0]) / 255.0f, float(px[1]) / 255.0f, float(px[2]) / 255.0f};
        const uint64_t p = uint64_t(y * w + xx);
        const Color old = canvas.color[p];
        // 1 - exp(-sum) keeps the result below 1 however much is added. For example, old = 0 with
        // a + k = 1 gives 0.632.
        const Color n{1.0f - std::exp(-(2.6f * inv * old.r + a.r + k.r)),
                      1.0f - std::exp(-(2.6f * inv * old.g + a.g + k.g)),
                      1.0f - std::exp(-(2.6f * inv * old.b + a.b + k.b))};
        canvas.color[p] = n;
        // g pulses each beat, from (0.3 + 0.85)·0.384 ≈ 0.442 at the beat down to 0.85·0.384 ≈
        // 0.326 just before the next.
        canvas.glow[p] = canvas.glow[p] + n * g;
      }
    }
  }
}

void renderHowWeDream(Canvas& canvas, float t) {
  const float x = t - scene_start;
  const float e = x / seconds_per_beat;
  const float B = t * beats_per_second;

  setCanvasLook(canvas, 0.8f, 0.94f, 0.28f);
  const DreamJob job = dreamJob(canvas, x);
  // The fractal overwrites colour, so it must run before every overlay below.
  renderRowsInParallel(&job, canvas.height, renderDreamRows, howWeDreamThreadEntry);

  drawDreamBeams(canvas, e);
  drawDreamBeams(canvas, e - 28.0f);

  for (const LogoPlate& plate : dream_plates) {
    drawLogoPlate(canvas, plate, B);
    dimAroundLogoPlate(canvas, plate, B);
  }

  // Beat windows for the two reveals; the poem is drawn last so it sits over everything else.
  if (B >= 224.0f && B <= 245.0f) drawLogoReveal(canvas, logo_reveals[0], B);
  if (B >= 266.0f && B <= 278.01f) drawLogoReveal(canvas, logo_reveals[1], B);

  drawDreamPoem(canvas, x, B);
}
