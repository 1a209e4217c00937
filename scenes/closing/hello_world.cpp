/*
 * Renders the HELLO banner scene on a 140 BPM clock. The backdrop turns from starfield to the next
 * scene's rising earth. On top come a starburst, scan beams, the HELLO line and a second word that
 * changes from WORLD! to KORVANTI! to HUMANS!, with firework bursts around KORVANTI!.
 * renderHelloWorld builds one Clocks value per frame and runs the private effects in a fixed order
 * on the colour and glow planes: row streaks, light shafts, glints, a reflection below the banner,
 * and last glitch bands and colour split, which displace all drawn before.
 */
#include "scenes/closing/hello_world.h"

#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"
#include "scenes/closing/banner_text.h"
#include "scenes/closing/sky_effects.h"
#include "scenes/common/starfield.h"
#include "scenes/scenes.h"

namespace {

constexpr Color ice{0.5f, 0.82f, 1.0f};
constexpr Color ice_glow{0.16f, 0.42f, 0.85f};
constexpr Color pink{1.0f, 0.4f, 0.78f};
constexpr Color pink_glow{0.85f, 0.14f, 0.52f};
constexpr Color white{1.0f, 1.0f, 1.0f};
constexpr Color glint_color{0.94f, 0.99f, 1.0f};
constexpr float earth_start = 224.57143f;  // the next scene's clock starts here
// Row effects keep one canvas row in fixed buffers of this many pixels.
constexpr uint32_t row_limit = 256;

constexpr HelloWord world{"WORLD!", 0, ice, ice_glow, {}, {}, false, false};
constexpr HelloWord korvanti{"KORVANTI!", 2, pink, pink_glow, {0.98f, 0.96f, 1.0f}, {0.14f, 0.1f, 0.16f}, true, false};
constexpr HelloWord humans{"HUMANS!", 0, ice, ice_glow, {}, {}, false, true};

inline float brightest(Color c) { return std::max(c.r, std::max(c.g, c.b)); }
inline Color maxColor(Color a, Color b) { return {std::max(a.r, b.r), std::max(a.g, b.g), std::max(a.b, b.b)}; }

// Everything of one frame's clocks.
struct Clocks {
  float s, b, sb;  // scene seconds, scene beats, banner seconds
  float p;         // beat pulse
  float o, E;      // earth rise, end fade
  float wt;        // word clock
};

// From beat 19, the first 1.1 beats of each 2-beat period carry a highlight from x = -25 to width
// + 25, strongest midway at 0.85 (1 - |2u - 1|^3); at b = 21.55, u = 0.5 puts it at the centre at
// full strength. Otherwise it is parked at x = -1e9 with zero strength.
BannerHighlight lightSweep(const Canvas& canvas, float b) {
  const BannerHighlight off{-1e9f, 0.0f, 0.0f};
  if (!(b >= 19.0f)) return off;
  const float u = (b - (19.0f + 2.0f * std::floor((b - 19.0f) / 2.0f))) / 1.1f;
  if (!(u >= 0.0f && u <= 1.0f)) return off;
  const float e = std::fabs(2.0f * u - 1.0f);
  return {(float(canvas.width) + 50.0f) * u - 25.0f, float(canvas.height) / 2.0f, 0.85f * (1.0f - e * e * e)};
}

void drawStarburst(Canvas& canvas, const Clocks& k) {
  // The burst fades out between beats 13 and 15 while its radius grows 280 pixels a second from 8.
  const float F = 1.0f - smoothstep((k.b - 13.0f) / 2.0f);
  if (!(F > 0.002f)) return;
  const float cx = float(canvas.width) / 2.0f, cy = float(canvas.height) / 2.0f;
  const float R = 280.0f * k.sb + 8.0f;
  const float w1 = F * (1.0f + 3.25f * k.p), w2 = 0.5f * w1;
  const float phi1 = 0.36f * two_pi * k.sb, phi2 = 0.14f * two_pi * k.sb;
  const float half_width = float(canvas.width) / 2.0f;
  int64_t x_lo, x_hi, y_lo, y_hi;
  if (!pixelSpan(cx - R - 1.0f, cx + R + 1.0f, canvas.width, x_lo, x_hi) ||
      !pixelSpan(cy - R - 1.0f, cy + R + 1.0f, canvas.height, y_lo, y_hi))
    return;
  for (int64_t y = y_lo; y < y_hi; ++y) {
    for (int64_t x = x_lo; x < x_hi; ++x) {
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (!(d < R)) continue;
      // hole clears the centre out to about 8 pixels, edge softens the last 12 pixels inside R,
      // and fall halves brightness 110 pixels out.
      const float hole = smoothstep((d - 2.8f) / 5.2f);
      if (hole <= 0.002f) continue;
      const float edge = smoothstep((R - d) / 12.0f);
      const float a = std::atan2(dy, dx);
      // Two ray sets, 11 and 7 rays, turn in opposite directions; the fifth power narrows each
      // ray.
      const float s1 = 0.5f + 0.5f * std::sin(11.0f * a + phi1);
      const float s2 = 0.5f + 0.5f * std::sin(7.0f * a - phi2);
      const float r1 = s1 * s1 * s1 * s1 * s1, r2 = s2 * s2 * s2 * s2 * s2;
      const float fall = 110.0f / (d + 110.0f);
      const float A = hole * edge * fall * r1 * w1;
      const float A2 = hole * edge * fall * r2 * w2;
      if (!(A + A2 > 0.004f)) continue;
      const float q = std::clamp(d / half_width, 0.0f, 1.0f);
      const Color add{A * (0.12f - 0.1f * q) + 0.18f * A2, A * (0.34f - 0.24f * q) + 0.12f * A2,
                      A * (0.6f - 0.3f * q) + 0.44f * A2};
      const uint64_t at = uint64_t(y) * canvas.width + uint64_t(x);
      canvas.color[at] += add;
      canvas.glow[at] += add * 0.12f;
    }
  }
}

// Fwd and bwd runs of bright glow, fading by 0.88 a pixel, added to the colour plane.
void drawRowStreaks(Canvas& canvas, float K) {
  // fwd holds one row's forward pass, sized for the row_limit widths the caller allows. Only glow
  // above 0.55 seeds a run, which decays 0.88 a pixel both ways: glow 1 still adds 0.88^5 = 0.53
  // five pixels away, divided by 1 + 2.8 x the pixel's brightness.
  Color fwd[row_limit];
  const uint32_t W = canvas.width;
  for (uint32_t y = 0; y < canvas.height; ++y) {
    const Color* g = canvas.glow + uint64_t(y) * W;
    Color* c = canvas.color + uint64_t(y) * W;
    auto lit = [g](uint32_t x) { return brightest(g[x]) > 0.55f ? g[x] : Color{}; };
    Color run{};
    for (uint32_t x = 0; x < W; ++x) fwd[x] = run = maxColor(lit(x), run * 0.88f);
    run = {};
    for (uint32_t x = W; x-- > 0;) {
      run = maxColor(lit(x), run * 0.88f);
      const Color f = fwd[x];
      if (!(f.r + f.g + f.b + run.r + run.g + run.b > 0.004f)) continue;
      const Color lift = (f + run) * K;
      const float damp = 1.0f + 2.8f * brightest(c[x]);
      c[x] += {lift.r / damp, lift.g / damp, lift.b / damp};
    }
  }
}

void drawGlints(Canvas& canvas, const Clocks& k) {
  const float W = float(canvas.width), H = float(canvas.height);
  // Sixteen glints, each on its own phase, take a new place every beat and swell as sin^2 within
  // it; x spans the canvas inside its border and y a 66-pixel band around the banner, and only
  // glow above 0.5 lets one show.
  for (uint32_t g = 0; g < 16; ++g) {
    const uint32_t q = g * 0x9E3779B9u;
    const float tau = k.b + glintHash(q + 0x8216DDE5u);
    const float f = std::floor(tau);
    const float phi = std::sin(pi * (tau - f));
    const uint32_t slot = uint32_t(int32_t(f)) * 0x91B086FBu;
    const float xf = std::round(1.0f + (W - 2.0f) * glintHash(slot + q + 0xADC0B59Au));
    const float yf = std::round((H - 54.0f) / 2.0f - 6.0f + 66.0f * glintHash(slot + q + 0x33AC8005u));
    if (!(xf > 0.0f && xf < W - 1.0f && yf > 0.0f && yf < H - 1.0f)) continue;
    const int32_t x = int32_t(xf), y = int32_t(yf);
    const float m = brightest(canvas.glowAt(uint32_t(x), uint32_t(y)));
    if (!(m > 0.5f)) continue;
    const float a = smoothstep((m - 0.5f) / 0.35f) * k.E * (phi * phi) * (1.0f + 0.75f * k.p);
    if (!(a > 0.01f)) continue;
    auto light = [&canvas](int32_t px, int32_t py, float w) {
      if (px < 0 || py < 0 || uint32_t(px) >= canvas.width || uint32_t(py) >= canvas.height) return;
      canvas.at(uint32_t(px), uint32_t(py)) += glint_color * w;
      canvas.glowAt(uint32_t(px), uint32_t(py)) += glint_color * (0.22f * w);
    };
    for (int32_t o = -6; o <= 6; ++o) {
      const float e = 1.0f - float(std::abs(o)) / 7.0f;
      light(x + o, y, a * (e * e));
      if (o != 0) light(x, y + o, a * (e * e));
    }
    for (int32_t o : {-2, -1, 1, 2}) {
      const float e = 1.0f - float(std::abs(o)) / 3.6f;
      light(x + o, y + o, 0.5f * a * (e * e));
      light(x + o, y - o, 0.5f * a * (e * e));
    }
  }
}

void drawReflection(Canvas& canvas, const Clocks& k) {
  // The reflection fades in over the first half beat and out as the earth rises; the mirror line
  // ym lies 57 pixels below the top of a 54-pixel band centred on the canvas.
  const float Rf = (1.0f - k.o) * smoothstep(std::clamp(2.0f * k.b, 0.0f, 1.0f));
  if (!(Rf > 0.004f)) return;
  const float ym = (float(canvas.height) - 54.0f) / 2.0f + 57.0f;
  bool ripple = false;
  for (float e : ripple_beats) {
    const float u = (k.b - e) / 1.25f;
    if (u > 0.0f && u < 1.0f) ripple = true;
  }
  const int64_t first = std::max<int64_t>(0, int64_t(std::ceil(std::max(ym, -1.0f))));
  const int32_t W = int32_t(canvas.width);
  for (int64_t y = first; y < int64_t(canvas.height); ++y) {
    const float dist = float(y) - ym;
    // Row dist below the mirror shows the row 1.55 dist above, so the image is squashed; the loop
    // stops once that row leaves the canvas or the exp(-dist / 26) falloff drops to 0.003.
    const float src = ym - 1.55f * dist;
    if (src < 0.0f) break;
    const float f = std::exp(-dist / 26.0f) * Rf * 0.34f;
    if (f <= 0.003f) break;
    float rip = 0.0f;
    if (ripple) {
      for (float e : ripple_beats) {
        const float u = (k.b - e) / 1.25f;
        if (!(u > 0.0f && u < 1.0f)) continue;
        const float v = 1.0f - u;
        // Each ripple is a bright ring easing down from the mirror line to 22 pixels over 1.25
        // beats and fading as v.
        const float z = (dist - 22.0f * (1.0f - v * v)) / 2.2f;
        rip += std::exp(-(z * z)) * 1.1f * v;
      }
      rip *= Rf * 0.34f;
    }
    // Odd rows get 55% for a scanline look; gr weights the glow share 0.1 for plain reflection and
    // 0.3 for ripple light.
    const float kr = (f + rip) * (y % 2 == 0 ? 1.0f : 0.55f);
    const float gr = rip > 0.0f ? (0.1f * f + 0.3f * rip) / (f + rip) : 0.1f;
    // The sideways wobble is 0 at the mirror line and grows to about 1.3 pixels further down,
    // rounded to whole pixels, with sources clamped to the row.
    const float xs = std::round((0.7f * std::sin(2.6f * k.sb + 0.55f * dist) + 0.3f * std::sin(0.935f * dist - 2.08f * k.sb)) *
                                (1.0f - std::exp(-dist / 14.0f)) * 1.3f);
    const int32_t shift = int32_t(xs);
    const uint64_t from = uint64_t(std::round(src)) * canvas.width, to = uint64_t(y) * canvas.width;
    for (int32_t x = 0; x < W; ++x) {
      const int32_t sx = std::clamp(x + shift, 0, W - 1);
      const Color val = (canvas.color[from + sx] + canvas.glow[from + sx] * 0.45f) * Color{0.86f, 0.93f, 1.0f} * kr;
      if (!(val.r + val.g + val.b > 0.006f)) continue;
      canvas.color[to + x] += val;
      canvas.glow[to + x] += val * gr;
    }
  }
}

void drawGlitchBands(Canvas& canvas, float b) {
  const uint32_t W = canvas.width, H = canvas.height;
  Color copy[row_limit];
  // Each glitch beat opens a 0.3-beat window whose strength g falls from 0.85; the hashed pattern
  // changes every 1/60 beat.
  for (uint32_t gi = 0; gi < 8; ++gi) {
    const float e = glitch_beats[gi];
    if (!(b >= e && b < e + 0.3f)) continue;
    const float g = 0.85f * (1.0f - (b - e) / 0.3f);
    if (!(g > 0.02f)) continue;
    const uint32_t base = uint32_t(int32_t(60.0f * b)) + 7919u * gi;
    const uint32_t K = base * 0x9E3779B1u;
    // Nine candidate bands: h1 <= 0.62 keeps one and sets its shift of up to 11 g pixels either
    // way, h2 > 0.8 recolours it, and one with neither is skipped. A band runs 7 h2 + 1 rows from
    // a hashed top, cut at the bottom.
    for (uint32_t j = 0; j < 9; ++j) {
      const uint32_t J = j * 0x91C35F41u;
      const float h1 = unitHash(K + 0xB9984A70u + J);
      if (!(h1 <= 0.62f)) continue;
      const float h2 = unitHash(K + 0x33AC8005u + J);
      const int32_t shift = int32_t((2.0f * h1 - 1.0f) * 11.0f * g);
      const bool tint = h2 > 0.8f;
      if (shift == 0 && !tint) continue;
      const uint32_t y0 = uint32_t(unitHash(K + 0xADC0B59Au + J) * float(H));
      const uint32_t y1 = std::min(y0 + uint32_t(7.0f * h2) + 1u, H);
      for (uint32_t y = y0; y < y1; ++y) {
        Color* row = canvas.color + uint64_t(y) * W;
        // The copy lets the wrapping shift read unshifted pixels; tinted bands become magenta by
        // brightness.
        std::copy_n(row, W, copy);
        for (uint32_t x = 0; x < W; ++x) {
          int32_t sx = (int32_t(x) + shift) % int32_t(W);
          if (sx < 0) sx += int32_t(W);
          const Color c = copy[sx];
          if (tint) {
            const float m = brightest(c);
            row[x] = {m, 0.18f * m, 0.52f * m};
          } else {
            row[x] = c;
          }
        }
      }
    }
  }
}

void drawColourSplit(Canvas& canvas, float b) {
  // The split is 2.6 at a glitch beat and 0 one beat later, overlaps taking the larger; at onset n
  // = int(6.5) + 1 = 7, so red comes from 7 pixels right and blue from 7 left, clamped at the row
  // ends.
  float c = 0.0f;
  for (float e : glitch_beats)
    if (b >= e && b < e + 1.0f) c = std::max(c, 2.6f * (e + 1.0f - b));
  if (!(c > 0.02f)) return;
  const int32_t n = int32_t(2.5f * c) + 1;
  const int32_t W = int32_t(canvas.width);
  Color copy[row_limit];
  for (uint32_t y = 0; y < canvas.height; ++y) {
    Color* row = canvas.color + uint64_t(y) * canvas.width;
    std::copy_n(row, W, copy);
    for (int32_t x = 0; x < W; ++x) {
      row[x].r = copy[std::clamp(x + n, 0, W - 1)].r;
      row[x].b = copy[std::clamp(x - n, 0, W - 1)].b;
    }
  }
}

}  // namespace

const HelloWord& helloSecondWord(float scene_beat) {
  if (scene_beat < 15.0f) return world;
  if (scene_beat < 28.0f) return korvanti;
  return humans;
}

float helloWordClock(float b) {
  // Seconds since the second word changed at beat 15 or 28; 999 before beat 15 keeps every
  // word-clock effect out of range.
  if (b < 15.0f) return 999.0f;
  if (b < 28.0f) return (b - 15.0f) * 60.0f / 140.0f;
  return (b - 28.0f) * 60.0f / 140.0f;
}

float helloBannerScale(float banner_seconds) {
  const float x = std::clamp(banner_seconds / 0.26f, 0.0f, 1.0f) - 1.0f;
  return 3.0f * std::max(1.0f + 2.70158f * (x * x * x) + 1.70158f * (x * x), 0.04f);
}

// Half the amount by which the word (8 x scale pixels a letter) exceeds the canvas, plus 4, at
// least 5: 9 letters at scale 3 on 160 pixels give 32.
float helloSwayAmplitude(float scale, uint32_t letters, float width) {
  return std::max((8.0f * scale * float(letters) - width) / 2.0f + 4.0f, 5.0f);
}

// For the first 12 steps of 0.034 s after the change the word follows flicker_mask, hidden where
// it is 0; negative, NaN and later clocks show it.
bool helloWordHidden(float wt) {
  if (!(wt >= 0.0f)) return false;
  const float step = wt / 0.034f;
  if (!(step < 12.0f)) return false;
  return flicker_mask[int32_t(step)] == 0;
}

void drawHelloBackdrop(Canvas& canvas, float t) {
  const float s = t - hello_world_start;
  const float b = s * 140.0f / 60.0f;
  const float o = smoothstep((b - 18.0f) / 8.0f);
  if (o < 0.02f) {
    drawStarfield(canvas, s);
    return;
  }
  // The next scene's sky and earth on the next scene's clock, so the cut to it is seamless.
  const float te = t - earth_start;
  std::fill_n(canvas.color, canvas.pixel_count, Color{});
  drawDepthStarfield(canvas, hello_world_starfield, te, smoothstep((b - 45.0f) / 12.0f));
  drawEarthGlobe(canvas, te, o, 0.0f);
}

void renderHelloWorld(Canvas& canvas, float t) {
  Clocks k;
  k.s = t - hello_world_start;
  k.b = k.s * 140.0f / 60.0f;
  k.sb = k.b * 60.0f / 140.0f;
  // One pulse per beat at 140/60 beats a second, 1 on the beat and cubed so it falls fast.
  const float pulse = 1.0f - frac(t * 2.3333333f);
  k.p = pulse * pulse * pulse;
  k.o = smoothstep((k.b - 18.0f) / 8.0f);
  k.E = 1.0f - smoothstep((k.b - 40.0f) / 4.0f);
  k.wt = helloWordClock(k.b);
  const float W = float(canvas.width), H = float(canvas.height);

  setCanvasLook(canvas, 0.66f + 0.12f * k.o, 1.0f, 0.22f);
  drawHelloBackdrop(canvas, t);
  if (!(k.b >= 0.0f) || !(k.E > 0.001f)) return;  // NaN times draw only the backdrop too

  const float S = helloBannerScale(k.sb);
  float shake_x = 0.0f, shake_y = 0.0f;
  // The banner shakes for 0.8 s after each word change, dying to 0; the 999 clock before beat 15
  // means no shake then.
  if (k.wt >= 0.0f && k.wt <= 0.8f) {
    const float m = 6.0f * (1.0f - smoothstep(k.wt / 0.8f));
    shake_y = m * (0.7f * std::sin(109.0f * k.wt) + 0.3f * std::sin(67.0f * k.wt));
    shake_x = m * (0.3f * std::sin(137.0f * k.wt) + 0.7f * std::sin(91.0f * k.wt));
  }
  const float top = (H - 18.0f * S) / 2.0f;
  const float y1 = top + shake_y;
  const float y2 = top + 10.0f * S + shake_y;
  const BannerHighlight sweep = lightSweep(canvas, k.b);

  drawStarburst(canvas, k);

  const HelloWord& word = helloSecondWord(k.b);
  const float alpha2 = k.b < 28.0f ? 1.0f : smoothstep(k.wt / 0.4f);
  // Each beam beat sends a pair of beams apart from each line's centre, out to 22 pixels over one
  // beat while fading; the second line's beams turn pink for KORVANTI! and follow HUMANS!'s
  // fade-in.
  for (uint32_t i = 0; i < 18; ++i) {
    const float d = k.b - beam_beats[i];
    if (!(d > 0.0f && d < 1.0f)) continue;
    const float r = 22.0f * (1.0f - (1.0f - d) * (1.0f - d));
    const uint32_t step = 0x9E37u * i;
    if (k.E > 0.003f) {
      const float yc = y1 + 4.0f * S;
      const float intensity = (1.0f - d) * 0.26f * k.E;
      drawScanBeam(canvas, ice, 0xA159Fu + step - 0x3CAu, yc - r, intensity, d);
      drawScanBeam(canvas, ice, 0xA159Fu + step, yc + r, intensity, d);
    }
    if (alpha2 * k.E > 0.003f) {
      const float yc = y2 + 4.0f * S;
      const Color colour = k.b >= 15.0f && k.b < 28.0f ? pink : ice;
      const float intensity = (1.0f - d) * 0.26f * alpha2 * k.E;
      drawScanBeam(canvas, colour, 0xB0F28u + step - 0x3CAu, yc - r, intensity, d);
      drawScanBeam(canvas, colour, 0xB0F28u + step, yc + r, intensity, d);
    }
  }

  const float wave = smoothstep((k.b - 28.0f) / 3.0f);
  const float G = (1.0f - 0.5f * smoothstep((k.b - 28.0f) / 2.0f)) * (0.8f + 0.2f * k.p) * k.E *
                  (1.0f + 0.5f * smoothstep((k.b - 15.0f) / 8.0f));
  // HELLO's sway ramps in over 0.5 s from 0.26 s, once the banner scale has settled.
  const float hello_k = smoothstep(std::clamp(2.0f * (k.sb - 0.26f), 0.0f, 1.0f));
  const float hello_sway = helloSwayAmplitude(S, 5, W) * hello_k;
  drawBannerText(canvas, "HELLO", ice * k.E, ice_glow * G, 0, y1, S, hello_sway * std::sin(2.0f * k.sb) + shake_x, k.sb,
                 0.0f, wave, {}, {}, sweep);

  // The second word, its canvas flash, and around KORVANTI! the heart bursts.
  const float alpha = word.fades_in ? smoothstep(k.wt / 0.4f) : 1.0f;
  // WORLD! shares HELLO's ramp; later words ramp in over 0.5 s of their own clock, swaying
  // opposite to HELLO.
  const float word_k = &word == &world ? hello_k : smoothstep(std::clamp(2.0f * k.wt, 0.0f, 1.0f));
  const float sway = helloSwayAmplitude(S, uint32_t(word.text.size()), W) * word_k;
  const float ea = k.E * alpha, ga = G * alpha;
  // A 0.7 white flash fades over the first 0.55 s, and a pink one over 0.45 s when KORVANTI!
  // appears.
  if (&word == &world) {
    canvas.fade = (1.0f - std::clamp(k.sb / 0.55f, 0.0f, 1.0f)) * 0.7f;
    canvas.fade_color = white;
  } else if (word.korvanti) {
    canvas.fade = (1.0f - std::clamp(k.wt / 0.45f, 0.0f, 1.0f)) * 0.7f;
    canvas.fade_color = {1.0f, 0.55f, 0.82f};
  }
  const float burst_x = W / 2.0f, burst_y = top + 14.0f * S;
  // The second burst starts one beat (60 / 140 s) later.
  const float late = k.wt - 0.42857143f;
  if (word.korvanti) {
    drawFireworkBurst(canvas, false, hello_bursts[0], k.wt, burst_x, burst_y);
    drawFireworkBurst(canvas, false, hello_bursts[1], late, burst_x, burst_y);
  }
  if (!(word.korvanti && helloWordHidden(k.wt)))
    drawBannerText(canvas, word.text, word.color * ea, word.glow * ga, word.style, y2, S,
                   sway * std::sin(2.0f * k.sb + pi) + shake_x, k.sb, pi, wave, word.color_b * ea, word.glow_b * ga, sweep);
  if (word.korvanti) {
    drawFireworkBurst(canvas, true, hello_bursts[0], k.wt, burst_x, burst_y);
    drawFireworkBurst(canvas, true, hello_bursts[1], late, burst_x, burst_y);
  }

  // Row effects use fixed buffers of row_limit pixels, so wider canvases skip them.
  const bool row_effects = canvas.width > 0 && canvas.width <= row_limit && canvas.height > 0;
  const float R = smoothstep(std::clamp(k.b / 2.0f, 0.0f, 1.0f)) * k.E;
  const float K = 0.18f * R * (1.0f + 0.55f * k.p);
  if (row_effects && R > 0.004f && K > 0.002f) drawRowStreaks(canvas, K);

  const float Ls = smoothstep(std::clamp(k.b - 15.0f, 0.0f, 1.0f)) * k.E;
  if (Ls > 0.004f)
    applyLightShafts(canvas, {14, 0.62f, 0.94f, 0.045f, (1.0f + 1.4f * k.p) * Ls * 0.3f, 0.45f}, W / 2.0f, H / 2.0f);

  // Glints and streaks come before the reflection so it mirrors them; the glitches run last and
  // displace everything, reflection included.
  if (k.E > 0.004f) drawGlints(canvas, k);
  drawReflection(canvas, k);
  if (row_effects) {
    drawGlitchBands(canvas, k.b);
    drawColourSplit(canvas, k.b);
  }
}
