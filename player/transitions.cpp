/*
 * Mixes the outgoing canvas A and the incoming B into out, one mixer per TransitionKind, with
 * mixTransition choosing the mixer. Each mixer writes every pixel of out's colour and glow planes
 * and then blends the canvas look by its own progress value, which is not always n. Most mixers
 * run on the smoothed progress n; light_scan runs on beats alone, and retro_quantize and
 * zoom_burst use both. The dissolves share bayer8 and blockHash, so a pixel's switch point depends
 * only on its position and the pattern stays put from frame to frame.
 */
#include "player/transitions.h"

#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"

const uint8_t bayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

namespace {



// Old light dims while the new light rises, so a flash peaks in the middle.
inline Color glowBlend(Color a, Color b, float n) {
  // At n = 0.5 two equal lights sum to 0.775 + 0.5 = 1.275 of one, which gives the peak. At n = 1
  // the result is B plus 0.55 of A.
  const float keep = 1.0f - 0.45f * n;
  return {a.r * keep + b.r * n, a.g * keep + b.g * n, a.b * keep + b.b * n};
}

// The whole look of one side, without blending: a dip through black must not show a half-mixed look.
void copyLook(Canvas& dst, const Canvas& src) {
  // The vignette is rebuilt only when its value differs, so a look that holds steady does not
  // rebuild it each frame.
  dst.scanline = src.scanline;
  if (dst.vignette != src.vignette) {
    dst.vignette = src.vignette;
    rebuildVignette(dst);
  }
  dst.fade = src.fade;
  dst.fade_color = src.fade_color;
  dst.swap_rb = src.swap_rb;
  dst.gain = src.gain;
}

// A straight per-pixel blend of both planes, with the look following the same n.
void mixCrossfade(Canvas& out, const Canvas& a, const Canvas& b, float n) {
  for (uint64_t i = 0; i < out.pixel_count; ++i) {
    out.color[i] = lerp(a.color[i], b.color[i], n);
    out.glow[i] = lerp(a.glow[i], b.glow[i], n);
  }
  lerpCanvasLook(out, a, b, n);
}

void mixFadeOutIn(Canvas& out, const Canvas& a, const Canvas& b, float n) {
  const bool first_half = n < 0.5f;
  const Canvas& src = first_half ? a : b;
  const float f = first_half ? 1.0f - 2.0f * n : 2.0f * n - 1.0f;
  for (uint64_t i = 0; i < out.pixel_count; ++i) {
    out.color[i] = src.color[i] * f;
    out.glow[i] = src.glow[i] * f;
  }
  copyLook(out, src);
}

// The edge moves from row 0 to h + 8, so B comes in from the top and the 8-row soft band has
// cleared the last row at n = 1. With h = 100 and n = 0.5 the edge is at 54: row 46 and above show
// B, row 50 is half and half, and row 54 and below show A.
void mixWipeDown(Canvas& out, const Canvas& a, const Canvas& b, float n) {
  const uint32_t w = out.width, h = out.height;
  const float edge = (float(h) + 8.0f) * n;
  for (uint32_t y = 0; y < h; ++y) {
    const float f = clamp01((edge - float(y)) / 8.0f);
    const uint64_t row = uint64_t(y) * w;
    for (uint64_t i = row; i < row + w; ++i) {
      out.color[i] = lerp(a.color[i], b.color[i], f);
      out.glow[i] = lerp(a.glow[i], b.glow[i], f);
    }
  }
  lerpCanvasLook(out, a, b, n);
}

// Colour is fully B from n = 0.45 on, while the glow goes through glowBlend for the whole span.
// The look follows the colour's f.
void mixFlashBlend(Canvas& out, const Canvas& a, const Canvas& b, float n) {
  const float f = std::min(n / 0.45f, 1.0f);
  for (uint64_t i = 0; i < out.pixel_count; ++i) {
    out.color[i] = lerp(a.color[i], b.color[i], f);
    out.glow[i] = glowBlend(a.glow[i], b.glow[i], n);
  }
  lerpCanvasLook(out, a, b, f);
}

void mixBayerDissolve(Canvas& out, const Canvas& a, const Canvas& b, float n) {
  const uint32_t w = out.width, h = out.height;
  for (uint32_t y = 0; y < h; ++y) {
    // Indexing by (y >> 1) and (x >> 1) makes each matrix cell cover 2 x 2 pixels, so the pattern
    // repeats every 16 pixels.
    const uint8_t* dither = bayer8[(y >> 1) & 7];
    const uint64_t row = uint64_t(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      const uint64_t i = row + x;
      const Canvas& s = n >= (float(dither[(x >> 1) & 7]) + 0.5f) / 64.0f ? b : a;
      out.color[i] = s.color[i];
      out.glow[i] = s.glow[i];
    }
  }
  lerpCanvasLook(out, a, b, n);
}

void mixBlockDissolve(Canvas& out, const Canvas& a, const Canvas& b, float n, bool glow_flash) {
  const uint32_t w = out.width, h = out.height;
  for (uint32_t y = 0; y < h; ++y) {
    const uint64_t row = uint64_t(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      const uint64_t i = row + x;
      // Thresholds are the hash's low 10 bits over 1024, in 0..1023/1024. Because blockHash
      // divides by 4, a whole 4 x 4 block flips at once, and a block with threshold 0 already
      // shows B at n = 0.
      const bool incoming = n >= float(blockHash(x, y) & 0x3ffu) / 1024.0f;
      out.color[i] = incoming ? b.color[i] : a.color[i];
      // With glow_flash the glow ignores the block pattern and uses glowBlend over the whole
      // frame.
      out.glow[i] = glow_flash ? glowBlend(a.glow[i], b.glow[i], n) : (incoming ? b.glow[i] : a.glow[i]);
    }
  }
  lerpCanvasLook(out, a, b, n);
}

// A light front with trailing beams sweeps down: rows above it lose A, B rises once it is past.
void mixLightScan(Canvas& out, const Canvas& a, const Canvas& b, float beat) {
  const uint32_t width = out.width, height = out.height;
  const float h = float(height);
  // Here n is the count of beam spacings, not progress. For h = 100 it is round(3.09) = 3, so s =
  // 33 and there are 6 beams.
  const float n = std::max(std::round((h - 1.0f) * 0.03125f), 1.0f);
  const float s = (h - 1.0f) / n;
  float w;
  if (beat <= 1.89326f) {
    // The front w starts 13.5 rows above the top and is capped at h + 25.5, the same value the
    // second branch starts from at bp = 0, so w does not jump between the branches.
    w = std::min(smoothstep(beat * 0.25f) / 0.46f, 1.0f) * (h + 39.0f) - 13.5f;
  } else {
    // Past the picture the front keeps moving so that the last beam clears it on beat 4.
    const float bp = beat - 1.89326f;
    const float f0 = 0.8128953f * (h + 39.0f);
    const float f1 =
        std::max(0.0f, ((n + 3.0f) * s + h + 4.05f + 2.0f - (h + 25.5f) - 0.349149f * f0) / 1.757591f);
    w = (h + 25.5f) + bp * f1 + 0.35f * (f0 - f1) * (1.0f - std::exp(-bp / 0.35f));
  }
  // B's weight starts rising once the front passes the bottom row (w > h), over the next 90 rows
  // of travel.
  const float wb = smoothstep((w - h) / 90.0f);
  const int beams = int(n) + 3;
  const float beam_span = std::max(n - 1.0f, 1.0f);
  const Color tint{0.55f, 0.9f, 1.0f};
  const Color white{0.98f, 1.0f, 1.0f};

  for (uint32_t y = 0; y < height; ++y) {
    const float yf = float(y);
    const float e = w - yf;
    // Rows the front has passed lose A linearly over 12 rows; rows at or below it keep all of A.
    const float keep = e > 0.0f ? 1.0f - std::min(e / 12.0f, 1.0f) : 1.0f;
    Color lc{}, lg{};
    float p = 0.0f;
    // Gaussian of the front with 2 sigma squared = 40.5 (sigma 4.5). Contributions under 0.004 are
    // skipped, and rows within 2 of the front are also pulled toward white by p.
    float g = std::exp(-(e * e) / 40.5f);
    if (g > 0.004f) {
      const float kc = 0.5f * g, kg = 0.85f * g;
      lc = {lc.r + kc * tint.r, lc.g + kc * tint.g, lc.b + kc * tint.b};
      lg = {lg.r + kg * tint.r, lg.g + kg * tint.g, lg.b + kg * tint.b};
      p = 0.92f * std::max(0.0f, 1.0f - std::min(std::fabs(e) * 0.5f, 1.0f));
    }
    for (int j = 1; j <= beams; ++j) {
      const float jf = float(j);
      const float d = w - s * jf - yf;
      // Beams trail the front at spacing s. q runs from 0 for the first beam to 1 at beam n and
      // stays 1 after, narrowing sigma from 2.3 to 1.35 and dimming and shifting the colour.
      const float q = std::min((jf - 1.0f) / beam_span, 1.0f);
      const float sigma = 2.3f - 0.95f * q;
      g = std::exp(-(d * d) / (2.0f * (sigma * sigma)));
      if (g > 0.004f) {
        const Color c{0.55f + 0.17f * q, 0.9f - 0.42f * q, 1.0f};
        const float kc = (0.38f - 0.13f * q) * g, kg = (0.46f - 0.11f * q) * g;
        lc = {lc.r + kc * c.r, lc.g + kc * c.g, lc.b + kc * c.b};
        lg = {lg.r + kg * c.r, lg.g + kg * c.g, lg.b + kg * c.b};
        const float edge = 1.0f - std::min(std::fabs(d) / (0.45f * sigma), 1.0f);
        if (edge > 0.0f) p = std::max(p, 0.62f * (1.0f - q) * edge);
      }
    }
    const uint64_t row = uint64_t(y) * width;
    for (uint64_t i = row; i < row + width; ++i) {
      const Color ca = a.color[i], cb = b.color[i], ga = a.glow[i], gb = b.glow[i];
      // Colour is A times keep plus B times wb plus the beam light, then pulled toward white by p;
      // the glow gets the same sum without the white pull.
      Color c{ca.r * keep + cb.r * wb + lc.r, ca.g * keep + cb.g * wb + lc.g, ca.b * keep + cb.b * wb + lc.b};
      if (p > 0.0f) c = {c.r + (white.r - c.r) * p, c.g + (white.g - c.g) * p, c.b + (white.b - c.b) * p};
      out.color[i] = c;
      out.glow[i] = {ga.r * keep + gb.r * wb + lg.r, ga.g * keep + gb.g * wb + lg.g,
                     ga.b * keep + gb.b * wb + lg.b};
    }
  }
  lerpCanvasLook(out, a, b, wb);
}

// block is the sample cell in pixels, levels the values per channel, dither the scale of the
// ordered threshold, and contrast is applied about pivot. Saturation 0 means grey.
struct QuantizeStage {
  uint32_t block;
  float levels;
  float glow_gain;
  float dither;
  float contrast;
  float pivot;
  float saturation;
};

// Coarser, fewer, greyer and harder on each step.
constexpr QuantizeStage quantize_stages[5] = {
    {1, 12.0f, 1.0f, 1.0f, 1.8f, 0.07f, 1.0f},   {1, 6.0f, 0.8f, 1.0f, 3.0f, 0.06f, 1.0f},
    {2, 4.0f, 0.55f, 1.0f, 5.5f, 0.05f, 0.7f},   {2, 3.0f, 0.32f, 0.85f, 10.0f, 0.038f, 0.35f},
    {4, 2.0f, 0.12f, 0.25f, 20.0f, 0.028f, 0.0f},
};

// Stages change on beats 1, 2 and 3, then at 3.5 to the last.
const QuantizeStage& quantizeStage(float beat) {
  if (beat < 1.0f) return quantize_stages[0];
  if (beat < 2.0f) return quantize_stages[1];
  if (beat < 3.0f) return quantize_stages[2];
  if (beat < 3.5f) return quantize_stages[3];
  return quantize_stages[4];
}


void mixRetroQuantize(Canvas& out, const Canvas& a, const Canvas& b, float n, float beat) {
  const QuantizeStage& st = quantizeStage(beat);
  // Zero until beat 3.9, reaching 1 near beat 3.99; each 4 x 4 block switches its source to B at
  // its own hash threshold.
  const float x_amount = clamp01((beat - 3.9f) / 0.08999991f);
  const uint32_t w = out.width, h = out.height, v = st.block;
  const float steps = st.levels - 1.0f;
  // Pulls c toward luma l, stretches it about the pivot, clamps, and floors with threshold t. For
  // example, with levels 4 (steps 3), q = 0.5 and t = 0.5, floor(2.0) / 3 gives 0.667.
  auto quantize = [&](float c, float l, float t) {
    const float cs = l + (c - l) * st.saturation;
    const float q = clampPixel((cs - st.pivot) * st.contrast + st.pivot);
    return clamp01(std::floor(q * steps + t) / steps);
  };
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t by = y / v;
    // Every pixel reads the top-left pixel of its v x v cell, so block 2 turns each 2 x 2 square
    // into one sample, and the dither value is picked per cell.
    const uint64_t src_row = uint64_t(v * by) * w;
    const uint8_t* dither = bayer8[by & 7];
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t bx = x / v;
      const Canvas& s = x_amount > float(blockHash(x, y) & 0x3ffu) / 1024.0f ? b : a;
      const uint64_t si = src_row + v * bx;
      // At dither 1, t is the Bayer threshold; smaller dither squeezes t toward 0.5, which is
      // plain rounding.
      const float t = ((float(dither[bx & 7]) + 0.5f) / 64.0f - 0.5f) * st.dither + 0.5f;
      const Color c = s.color[si];
      const float l = luma(c);
      const uint64_t i = uint64_t(y) * w + x;
      out.color[i] = {quantize(c.r, l, t), quantize(c.g, l, t), quantize(c.b, l, t)};
      const Color g = s.glow[si];
      const float gl = luma(g);
      // Glow is not quantized, only desaturated and scaled by glow_gain.
      out.glow[i] = {(gl + (g.r - gl) * st.saturation) * st.glow_gain,
                     (gl + (g.g - gl) * st.saturation) * st.glow_gain,
                     (gl + (g.b - gl) * st.saturation) * st.glow_gain};
    }
  }
  lerpCanvasLook(out, a, b, n);
}

// Beats on which the zoom gets a 0.2 kick that decays as exp(-5.5 beats).
constexpr float kick_beats[8] = {0.0f, 1.0f, 2.0f, 2.5f, 3.0f, 3.25f, 3.5f, 3.75f};

inline uint32_t hash10(uint32_t u) {
  u ^= u >> 15;
  u *= 0x2C1B3C6Du;
  u ^= u >> 12;
  // Keeps 10 bits, 0..1023.
  return u & 0x3ffu;
}

// Bilinear sample of one plane, first along x on both rows, then along y.
inline Color sample(const Color* plane, uint32_t w, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, float fx,
                    float fy) {
  const Color p00 = plane[uint64_t(y0) * w + x0], p01 = plane[uint64_t(y0) * w + x1];
  const Color p10 = plane[uint64_t(y1) * w + x0], p11 = plane[uint64_t(y1) * w + x1];
  return lerp(lerp(p00, p01, fx), lerp(p10, p11, fx), fy);
}

// A zoom into A kicked on the beat, radial sparks on top, and a quick cut to B at the end.
void mixZoomBurst(Canvas& out, const Canvas& a, const Canvas& b, float n, float beat) {
  const uint32_t w = out.width, h = out.height;
  const float c = clamp01(beat * 0.25f);
  // Zoom z is c^2.2 plus the decaying kicks, capped at 1.35.
  float z = std::pow(c, 2.2f);
  for (float k : kick_beats)
    if (beat >= k) z = z + 0.2f * std::exp(-5.5f * (beat - k));
  z = std::min(z, 1.35f);
  // Zero until beat 3.88, reaching 1 near 3.99, fading the zoomed A into an unzoomed B.
  const float x_amount = clamp01((beat - 3.88f) / 0.1099999f);
  // q is the sampling scale about the centre. At z = 1, q = 0.7, so a pixel 10 from the centre
  // reads A 7 from the centre, a 1/0.7 enlargement brightened by color_gain.
  const float q = 1.0f - std::min(0.3f * z, 0.85f);
  const float color_gain = 1.0f + 1.6f * z;
  const float glow_gain = 1.0f + 2.4f * z;
  const float cx = float(w) / 2.0f, cy = float(h) / 2.0f;
  const float max_x = float(w) - 1.0f, max_y = float(h) - 1.0f;

  for (uint32_t y = 0; y < h; ++y) {
    // Sample positions are clamped to the picture, and the second row or column falls back to the
    // last one at the edge.
    const float sy = std::max(std::min((float(y) - cy) * q + cy, max_y), 0.0f);
    const uint32_t y0 = uint32_t(std::floor(sy));
    const uint32_t y1 = y0 + 1 < h ? y0 + 1 : y0;
    const float fy = sy - float(y0);
    for (uint32_t x = 0; x < w; ++x) {
      const float sx = std::max(std::min((float(x) - cx) * q + cx, max_x), 0.0f);
      const uint32_t x0 = uint32_t(std::floor(sx));
      const uint32_t x1 = x0 + 1 < w ? x0 + 1 : x0;
      const float fx = sx - float(x0);
      const uint64_t i = uint64_t(y) * w + x;
      const Color zc = sample(a.color, w, x0, x1, y0, y1, fx, fy) * color_gain;
      const Color zg = sample(a.glow, w, x0, x1, y0, y1, fx, fy) * glow_gain;
      out.color[i] = lerp(zc, b.color[i], x_amount);
      out.glow[i] = lerp(zg, b.glow[i], x_amount);
    }
  }

  // Sparks are drawn only while the zoom is noticeable and B has not fully replaced A.
  if (z > 0.02f && x_amount < 1.0f) {
    // travel accumulates the zoom curve over beats: (4 / 3.2) c^3.2 is the integral of c^2.2 while
    // beat is at most 4, and each kick term is the integral of its decaying bump.
    float travel = (4.0f / 3.2f) * std::pow(c, 3.2f);
    for (float k : kick_beats)
      if (beat >= k) travel = travel + (1.0f - std::exp(-5.5f * (beat - k))) * 0.2f / 5.5f;
    travel = 0.62f * travel;
    const float reach = 1.2f * std::sqrt(cx * cx + cy * cy);
    const float strength = std::min(z / 0.35f, 1.0f) * (1.0f - x_amount) * 0.85f;
    // 300 sparks, each with a fixed start r1, speed r2 and angle r3 hashed from its index, so each
    // spark moves on the same path every frame.
    for (uint32_t i = 0; i < 300; ++i) {
      const uint32_t p = i * 0x9E3779B9u;
      const float r1 = float(hash10(p ^ 0x5b144177u)) / 1024.0f;
      const float r2 = float(hash10(p ^ 0x082f2f9du)) / 1024.0f;
      const float r3 = float(hash10(p ^ 0xc121b299u)) / 1024.0f;
      const float f = frac(r1 + (0.9f * r2 + 0.55f) * travel);
      // f wraps from 0 to 1 as travel grows, and the power 2.6 keeps sparks near the centre early
      // and speeds them outward. Sparks under 1 pixel out are skipped.
      const float d = std::pow(f, 2.6f) * reach;
      if (d < 1.0f) continue;
      // The streak runs from the head back toward the centre, at most d long so it never crosses
      // it, drawn with 2 to 48 points.
      const float len = std::min(0.55f * d * z, d);
      const float angle = r3 * two_pi;
      const float e0 = (0.75f * f + 0.25f) * strength;
      const int steps = int(std::max(std::min(len, 48.0f), 2.0f));
      const float ca = std::cos(angle), sa = std::sin(angle);
      for (int s = 0; s < steps; ++s) {
        const float u = float(s) / float(steps - 1);
        const float rho = d - len * u;
        const float px = std::round(ca * rho + cx), py = std::round(sa * rho + cy);
        if (!(px >= 0.0f && px < float(w) && py >= 0.0f && py < float(h))) continue;
        // u is 0 at the head and 1 at the tail, so brightness fades quadratically along the
        // streak.
        const float k = (1.0f - u) * (1.0f - u);
        const float e = e0 * k;
        const Color tint{0.3f + 0.7f * k, 0.85f + 0.14999998f * k, 1.0f};
        const uint64_t idx = uint64_t(py) * w + uint64_t(px);
        Color& oc = out.color[idx];
        Color& og = out.glow[idx];
        oc = {oc.r + e * tint.r, oc.g + e * tint.g, oc.b + e * tint.b};
        const float eg = 1.35f * e;
        og = {og.r + eg * tint.r, og.g + eg * tint.g, og.b + eg * tint.b};
      }
    }
  }
  // The look blends by n, not by x_amount.
  lerpCanvasLook(out, a, b, n);
}

}  // namespace

uint32_t blockHash(uint32_t x, uint32_t y) {
  // x / 4 and y / 4 give every pixel of a 4 x 4 block the same value; all 32 bits are returned,
  // and the callers keep the low 10.
  uint32_t h = (x / 4) * 0x9E3779B9u ^ (y / 4) * 0x85EBCA6Bu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

void mixTransition(TransitionKind kind, Canvas& out, const Canvas& a, const Canvas& b, float n, float beat) {
  switch (kind) {
    case TransitionKind::crossfade: return mixCrossfade(out, a, b, n);
    case TransitionKind::fade_out_in: return mixFadeOutIn(out, a, b, n);
    case TransitionKind::wipe_down: return mixWipeDown(out, a, b, n);
    case TransitionKind::flash_blend: return mixFlashBlend(out, a, b, n);
    case TransitionKind::bayer_dissolve: return mixBayerDissolve(out, a, b, n);
    case TransitionKind::block_dissolve: return mixBlockDissolve(out, a, b, n, false);
    case TransitionKind::block_dissolve_glow: return mixBlockDissolve(out, a, b, n, true);
    // light_scan takes no n; its front is driven by beat alone.
    case TransitionKind::light_scan: return mixLightScan(out, a, b, beat);
    case TransitionKind::retro_quantize: return mixRetroQuantize(out, a, b, n, beat);
    case TransitionKind::zoom_burst: return mixZoomBurst(out, a, b, n, beat);
    case TransitionKind::cut:
    default:
      // A cut never has a transition window; show the incoming scene whole.
      return copyCanvas(out, b);
  }
}
