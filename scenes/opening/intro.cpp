/*
 * Renders the intro frame: clears colour, sets the look, converts seconds to beats, draws the
 * drifting motes and the logo built by sparks, and then draws the roaming heart. Each lit logo
 * cell has a spark that wanders near a hashed start. At a hashed arrival beat between 2 and 6, the
 * spark flies along an arc to its pixel. drawLanded then settles it from a white flash into the
 * picture, adding the beat-8 and beat-12 flashes and the sweeps from sweepAt. All randomness comes
 * from lowbias32 on fixed seeds, so each frame depends only on t.
 */
#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"
#include "engine/pictures.h"
#include "scenes/common/beat_pulse.h"
#include "scenes/scenes.h"

namespace {

constexpr Color pink{1.0f, 0.3f, 0.72f};
constexpr Color blue{0.42f, 0.82f, 1.0f};
constexpr Color orange{1.0f, 0.58f, 0.16f};
constexpr int mote_count = 220;

// [0, 1] from the low 24 bits of the hash.
inline float unitHashLow(uint32_t s) { return float(lowbias32(s) & 0xFFFFFFu) / 16777215.0f; }

// About 54% of seeds give pink, the rest blue.
inline Color sparkColor(uint32_t seed) { return unitHashLow(seed) < 0.54f ? pink : blue; }




// Index of the pixel nearest to (x, y) (halves away from zero); false when it is off the canvas.
inline bool pixelAt(const Canvas& canvas, float x, float y, uint64_t& index) {
  const float rx = std::round(x), ry = std::round(y);
  // A NaN coordinate fails this test too.
  if (!(rx >= 0.0f && rx < float(canvas.width) && ry >= 0.0f && ry < float(canvas.height))) return false;
  index = uint64_t(ry) * canvas.width + uint64_t(rx);
  return true;
}

// Each spark's little random drift, the same for the flight and its frozen landing start.
inline Point2f sway(uint32_t k, float beat) {
  // Uses the same hash seeds and rates as drawMotes' drift, with per-spark seeds 3 + 7k and 4 +
  // 7k.
  return {1.8f * std::sin(two_pi * unitHashLow(3 + 7 * k) + 0.23f * two_pi * beat),
          1.4f * std::sin(two_pi * unitHashLow(4 + 7 * k) + 0.17f * two_pi * beat)};
}

void drawMotes(Canvas& canvas, float b, float fade_in) {
  const float W = float(canvas.width), H = float(canvas.height);
  for (uint32_t i = 0; i < mote_count; ++i) {
    const uint32_t s = 103 + 17 * i, r = 711 + 119 * i;
    const float burn = 2.0f + 3.6f * unitHashLow(s);
    const float m = smoothstep((b - (burn - 0.35f)) / 0.35f);
    const float o = fade_in * (1.0f - m);
    if (!(o > 0.003f)) continue;
    Color c = sparkColor(s + 7);
    const float x = 1.8f * std::sin(two_pi * unitHashLow(r - 1) + 0.23f * two_pi * b) + unitHashLow(s - 2) * (W - 1.0f);
    const float y = 1.4f * std::sin(two_pi * unitHashLow(r) + 0.17f * two_pi * b) + unitHashLow(s - 1) * (H - 1.0f);
    const float twinkle =
        o * 0.128f * (0.45f * std::sin(two_pi * unitHashLow(s + 3) + two_pi * b / 1.9f) + 0.55f);
    Color glow = c * 0.1f * twinkle;
    if (m > 0.001f) {
      // Burning out: the mote turns orange and flares once.
      c = lerp(c, orange, m);
      // 4m(1 - m) peaks at 1 when m = 0.5, so the flare is brightest halfway through the burn.
      glow += orange * (4.0f * 0.22f * m * (1.0f - m) * fade_in);
    }
    uint64_t idx;
    if (!pixelAt(canvas, x, y, idx)) continue;
    Color& col = canvas.color[idx];
    const float a = 0.9f * twinkle;
    col = {col.r * (1.0f - a) + c.r * a, col.g * (1.0f - a) + c.g * a, col.b * (1.0f - a) + c.b * a};
    canvas.glow[idx] += glow;
  }
}

struct Sweep {
  float edge;      // picture columns right of it are greyed
  float position;  // centre column of the highlight sweep
  bool running;
};

// The sweep covers L = iw + 10 columns, starting 5 left of the picture. Over beats 8.5 to 10.25 a
// highlight runs rightward. From 10.25 to 12 the edge runs back leftward, greying everything to
// its right; after that, edge stays at -1e9 and every column stays grey. Example: iw = 100 at beat
// 11.125 puts the edge at column 50. A second highlight runs over beats 12.5 to 14.25.
Sweep sweepAt(float b, float iw) {
  const float L = iw + 10.0f;
  Sweep s{1e9f, 0.0f, false};
  if (b >= 8.5f) {
    const float w = (b - 8.5f) / 1.75f;
    if (w <= 1.0f) {
      s.position = w * L - 5.0f;
      s.running = true;
    } else if (w <= 2.0f) {
      s.edge = s.position = (2.0f - w) * L - 5.0f;
      s.running = true;
    } else {
      s.edge = -1e9f;
    }
  }
  if (b >= 12.5f && b <= 14.25f) {
    s.position = (b - 12.5f) / 1.75f * L - 5.0f;
    s.running = true;
  }
  return s;
}


void drawLanded(Canvas& canvas, uint64_t idx, const Color& P, Color c, float column, float landed_for, float b,
                const Sweep& sweep) {
  const float Y = luma(P);
  // e = exp(-2.4 * landed_for) stays above 0.8 for about 0.09 beats. That part is the white flash
  // fading to the spark colour, which luma brightens; after it, the pixel eases into the picture.
  const float e = std::exp(-3.0f * landed_for / 1.25f);
  const float j = std::min(0.8f * Y + 0.3f, 1.0f);
  const Color settled = c * j;
  const Color picture{std::min(P.r, 1.0f), std::min(P.g, 1.0f), std::min(P.b, 1.0f)};
  Color col;
  if (e > 0.8f) {
    col = lerp(settled, Color{1.0f, 1.0f, 1.0f}, (e - 0.8f) / 0.2f);  // white landing flash
  } else {
    col = lerp(picture, settled, e / 0.8f);
  }
  if (column > sweep.edge) {
    const float grey = std::clamp((luma(col) - 0.4f) * 1.7f + 0.4f, 0.0f, 0.92f);
    // The grey fades in over 5 columns past the edge.
    col = lerp(col, Color{grey, grey, grey}, std::min((column - sweep.edge) / 5.0f, 1.0f));
  }
  // kappa is a short glow burst at landing, decaying 12 per beat. y2 adds steady glow to bright
  // pixels.
  const float kappa = std::exp(-12.0f * landed_for) * 0.26f * (0.6f * Y + 0.4f);
  const float y2 = 0.3f * Y * Y;
  Color G{kappa + y2 * col.r, kappa + y2 * col.g, kappa + y2 * col.b};

  // Flashes at beats 8 and 12, each decaying by exp(-4) per beat. Cells with luma at 0.45 or above
  // flash fully. The beat-12 flash is scaled by 18.7, so its blend is clamped to 1.
  const float phi8 = b >= 8.0f ? std::exp(-4.0f * (b - 8.0f)) : 0.0f;
  const float phi12 = b >= 12.0f ? std::exp(-4.0f * (b - 12.0f)) : 0.0f;
  if (std::max(phi8, phi12) > 0.001f) {
    const float n = std::min(2.2f * Y, 1.0f);
    const float f8 = 0.6f * phi8;
    if (f8 > 0.001f) {
      col = lerp(col, Color{1.0f, 1.0f, 1.0f}, n * 0.85f * f8);
      const float g = Y * 0.45f * f8;
      G += Color{g, g, g};
    }
    const float f12 = 18.7f * phi12;
    if (f12 > 0.001f) {
      constexpr Color warm{1.0f, 0.8614f, 0.7228f};
      col = lerp(col, warm, std::min(n * 0.85f * f12, 1.0f));
      G += warm * (Y * 0.45f * f12);
    }
  }
  if (sweep.running) {
    const float delta = std::fabs(column - sweep.position) / 5.0f;
    if (delta < 1.0f) {
      const float sigma = (1.0f - delta) * (1.0f - delta);
      col = lerp(col, Color{1.0f, 1.0f, 1.0f}, 0.95f * sigma * (0.7f * Y + 0.3f));
      const float g = 0.22f * sigma * Y;
      G += Color{g, g, g};
    }
  }
  canvas.color[idx] = col;
  Color& glw = canvas.glow[idx];
  // Glow already at the pixel fades to 15% over the first 0.4 beats after landing.
  const float keep = 1.0f - 0.85f * std::min(2.5f * landed_for, 1.0f);
  glw = {glw.r * keep + G.r, glw.g * keep + G.g, glw.b * keep + G.b};
}

// The logo is centred horizontally in whole pixels, its top at row round((H - 68) / 2 + 16). Black
// cells have no spark. Each spark has three phases. Before arrival it wanders at its start, only
// once fade_in is visible, and warms to orange over the last 2 beats. For 1.4 beats it flies.
// After that it sits landed.
void drawLogoSparks(Canvas& canvas, const LogoImage& image, float b, float fade_in) {
  const float W = float(canvas.width), H = float(canvas.height);
  const int64_t iw = int64_t(image.width), ih = int64_t(image.rows);
  const float y0 = std::round((H - 68.0f) * 0.5f + 16.0f);
  const float x0 = float((int64_t(canvas.width) - iw) / 2);
  const float half_w = float(iw - 1) / 2.0f, half_h = float(ih - 1) / 2.0f;
  const float maxdist = std::max(std::sqrt(half_w * half_w + half_h * half_h), 1.0f);
  const float col_span = float(std::max<int64_t>(iw - 1, 1));
  const Sweep sweep = sweepAt(b, float(iw));

  for (int64_t row = 0; row < ih; ++row) {
    for (int64_t column = 0; column < iw; ++column) {
      const uint32_t k = uint32_t(row * iw + column);
      const Color& P = image.cells[k];
      if (!(P.r + P.g + P.b > 0.0f)) continue;
      const Color c = sparkColor(9 + 13 * k);
      const float fc = float(column), fr = float(row);
      const float dist = std::sqrt((fc - half_w) * (fc - half_w) + (fr - half_h) * (fr - half_h));
      const float arrive =
          (0.55f * fc / col_span + 0.2f * unitHashLow(7 + 3 * k) + 0.25f * dist / maxdist) * 4.0f + 2.0f;
      const Point2f start{unitHashLow(5 * k + 1) * (W - 1.0f), unitHashLow(5 * k + 2) * (H - 1.0f)};
      uint64_t idx;

      if (b < arrive) {
        if (!(fade_in > 0.003f)) continue;
        const float h = smoothstep((b - (arrive - 2.0f)) / 2.0f);
        const Color warm = lerp(c, orange, h);  // warming to orange on approach
        const float tau =
            0.45f * std::sin(two_pi * unitHashLow(2 + 9 * k) + two_pi * b / 1.9f) + 0.55f;
        float I = (tau + (1.0f - tau) * h) * 0.16f * fade_in;
        // h² pushes the intensity toward 0.92, so a spark is bright just before take-off however
        // low fade_in is.
        I = I + (0.92f - I) * (h * h);
        const Point2f sw = sway(k, b);
        if (!pixelAt(canvas, start.x + sw.x, start.y + sw.y, idx)) continue;
        Color& col = canvas.color[idx];
        const float a = 0.9f * I;
        col = {col.r * (1.0f - a) + warm.r * a, col.g * (1.0f - a) + warm.g * a, col.b * (1.0f - a) + warm.b * a};
        const Color spark = warm * (0.1f * I), ember = orange * (0.38f * (h * h));
        canvas.glow[idx] += Color{spark.r + ember.r, spark.g + ember.g, spark.b + ember.b};
      } else if (b < arrive + 1.4f) {
        const float h = (b - arrive) / 1.4f;
        // The sway is frozen at the arrival beat, so the flight starts exactly where the wander
        // ended.
        const Point2f sw = sway(k, arrive);
        const Point2f p0{start.x + sw.x, start.y + sw.y};
        const Point2f J{x0 + fc - p0.x, y0 + fr - p0.y};
        const float len = std::max(std::sqrt(J.x * J.x + J.y * J.y), 0.001f);
        // The path bows sideways by up to 7 pixels along the unit normal n, most at midflight,
        // while ease is an ease-out cubic along J.
        const Point2f n{-J.y / len, J.x / len};
        const float arc = 7.0f * (2.0f * unitHashLow(5 + 11 * k) - 1.0f);
        auto pos = [&](float hh) {
          const float ease = 1.0f - (1.0f - hh) * (1.0f - hh) * (1.0f - hh);
          const float lift = std::sin(pi * hh) * arc;
          return Point2f{p0.x + ease * J.x + lift * n.x, p0.y + ease * J.y + lift * n.y};
        };
        const float ease = 1.0f - (1.0f - h) * (1.0f - h) * (1.0f - h);
        // The colour moves from orange to the lightened spark colour, reaching it once ease
        // reaches about 0.74.
        const float q = std::min(1.35f * ease, 1.0f);
        const Color light{c.r + 0.4f * (1.0f - c.r), c.g + 0.4f * (1.0f - c.g), c.b + 0.4f * (1.0f - c.b)};
        const Color colour = lerp(orange, light, q);
        const float g = 0.22f * ease + 0.14f;
        const Point2f here = pos(h);
        if (pixelAt(canvas, here.x, here.y, idx)) {
          Color& col = canvas.color[idx];
          col = {0.88f * colour.r + 0.12f * col.r, 0.88f * colour.g + 0.12f * col.g, 0.88f * colour.b + 0.12f * col.b};
          canvas.glow[idx] += colour * g;
        }
        // A short comet tail behind the spark, each point fainter.
        const Point2f back = pos(std::max(h - 0.07f, 0.0f));
        const float dx = here.x - back.x, dy = here.y - back.y;
        const float dl = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
        // Tail points step back against the motion, 1.15 pixels apart, each weighted 0.55 times
        // the one before.
        const Point2f u{dx / dl * 1.15f, dy / dl * 1.15f};
        constexpr float tail_weights[3] = {0.55f, 0.3025f, 0.166375f};
        const Color tail = colour * g;
        for (int step = 1; step <= 3; ++step) {
          if (pixelAt(canvas, here.x - float(step) * u.x, here.y - float(step) * u.y, idx))
            canvas.glow[idx] += tail * tail_weights[step - 1];
        }
      } else {
        // Landed sparks are clipped like the rest, and the logo column drives the sweep and the
        // grey edge.
        if (!pixelAt(canvas, x0 + fc, y0 + fr, idx)) continue;
        drawLanded(canvas, idx, P, c, fc, b - (arrive + 1.4f), b, sweep);
      }
    }
  }
}

}  // namespace

void renderIntro(Canvas& canvas, float t) {
  std::fill_n(canvas.color, canvas.pixel_count, Color{});
  setCanvasLook(canvas, 0.8f, 0.9f, 0.3f);
  const float b = t * beats_per_second;
  const LogoImage& image = logo_images[1];
  // The logo is drawn only when the image is non-empty and fits logo_cell_room; the heart is drawn
  // either way.
  if (image.width != 0 && image.rows != 0 && image.width * image.rows <= logo_cell_room) {
    const float fade_in = smoothstep((b - 0.35f) / 1.25f);
    if (fade_in > 0.003f) drawMotes(canvas, b, fade_in);
    drawLogoSparks(canvas, image, b, fade_in);
  }
  drawRoamingHeart(canvas, t);
}
