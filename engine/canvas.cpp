/*
 * Manages a Canvas: float colour, glow and scratch planes, a mask byte per pixel, separable
 * vignette tables and an 8-bit Surface. All of these come from one Allocator, which the canvas
 * keeps so it can release them itself. createCanvas builds everything or nothing. Each frame,
 * beginCanvasFrame clears the mask and decays, and optionally blurs, the glow. presentCanvas then
 * combines color and glow with scanline, vignette, channel swap, fade and gain into the Surface.
 * copyCanvas and lerpCanvasLook move look settings between canvases, and setVignette rebuilds the
 * tables only when the strength changes.
 */
#include "engine/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/maths.h"

namespace {

void fillVignette(float* table, uint32_t n, float k) {
  if (n == 1) {
    // The falloff rule needs two entries; a single row or column is the centre.
    table[0] = 1.0f;
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    // d maps indices 0..n-1 onto -1..1 and the entry is 1 - k·d⁴: for n=5 and k=0.4 this gives
    // 0.6, 0.975, 1, 0.975, 0.6.
    float d = (float(i) / float(n - 1)) * 2.0f + -1.0f;
    table[i] = 1.0f - (((k * d) * d) * d) * d;
  }
}

void setVignette(Canvas& c, float v) {
  // The tables are rebuilt unless the strength is unchanged.
  if (v != c.vignette || std::isnan(v) || std::isnan(c.vignette)) {
    c.vignette = v;
    rebuildVignette(c);
  }
}

// Used on a half-built canvas: create value-initialises the Canvas, so planes not yet allocated
// are null, and release ignores null.
void releasePlanes(Canvas* c) {
  Allocator& a = *c->allocator;
  a.release(c->vignette_rows);
  a.release(c->vignette_cols);
  a.release(c->mask);
  a.release(c->scratch);
  a.release(c->glow);
  a.release(c->color);
}

}  // namespace

Result<Canvas*> createCanvas(Allocator& allocator, uint32_t width, uint32_t height) {
  Canvas* c = allocator.create<Canvas>();
  if (!c) return Error::OutOfMemory;
  c->allocator = &allocator;
  c->width = width;
  c->height = height;
  uint64_t n = uint64_t(width) * height;
  c->pixel_count = n;
  // Stops at the first failed allocation, leaving the later planes null for releasePlanes.
  bool ok = (c->color = allocator.allocArray<Color>(n)) && (c->glow = allocator.allocArray<Color>(n)) &&
            (c->scratch = allocator.allocArray<Color>(n)) && (c->mask = allocator.allocArray<uint8_t>(n)) &&
            (c->vignette_cols = allocator.allocArray<float>(width)) &&
            (c->vignette_rows = allocator.allocArray<float>(height));
  if (ok) {
    Result<Surface*> s = createSurface(allocator, width, height, Rgb8{0, 0, 0});
    ok = s.ok();
    if (ok) c->surface = s.value();
  }
  if (!ok) {
    releasePlanes(c);
    allocator.destroy(c);
    return Error::OutOfMemory;
  }
  // allocArray returns uninitialised memory, so the planes are cleared once every allocation has
  // succeeded.
  std::fill_n(c->color, n, Color{});
  std::fill_n(c->glow, n, Color{});
  std::fill_n(c->scratch, n, Color{});
  std::memset(c->mask, 0, n);
  rebuildVignette(*c);
  return c;
}

void destroyCanvas(Canvas* canvas) {
  if (!canvas) return;
  Allocator& a = *canvas->allocator;
  a.release(canvas->color);
  a.release(canvas->glow);
  a.release(canvas->scratch);
  a.release(canvas->mask);
  a.release(canvas->vignette_cols);
  a.release(canvas->vignette_rows);
  destroySurface(canvas->surface, a);
  a.destroy(canvas);
}

void rebuildVignette(Canvas& canvas) {
  if (canvas.width) fillVignette(canvas.vignette_cols, canvas.width, canvas.vignette);
  if (canvas.height) fillVignette(canvas.vignette_rows, canvas.height, canvas.vignette);
}

void setCanvasLook(Canvas& canvas, float glow_decay, float scanline, float vignette) {
  canvas.glow_decay = glow_decay;
  canvas.scanline = scanline;
  setVignette(canvas, vignette);
}

void beginCanvasFrame(Canvas& canvas) {
  // The mask is per frame, so it starts each frame at zero.
  std::memset(canvas.mask, 0, canvas.pixel_count);
  const uint32_t w = canvas.width, h = canvas.height;
  const float decay = canvas.glow_decay;
  // The blur is a separable 0.25/0.5/0.25 kernel. A horizontal pass goes from glow into scratch,
  // and a vertical pass goes back into glow and applies decay. Neighbours past an edge count as
  // zero, so an edge pixel loses a quarter of its weight per pass.
  if (canvas.glow_blur && w != 0 && h != 0) {
    Color* g = canvas.glow;
    Color* s = canvas.scratch;
    for (uint32_t y = 0; y < h; ++y) {
      const Color* row = g + uint64_t(y) * w;
      Color* out = s + uint64_t(y) * w;
      for (uint32_t x = 0; x < w; ++x) {
        Color c = row[x];
        Color l = x > 0 ? row[x - 1] : Color{};
        Color r = x + 1 < w ? row[x + 1] : Color{};
        if (x == 0) {
          out[x] = {(0.5f * c.r + 0.0f) + 0.25f * r.r, (0.5f * c.g + 0.0f) + 0.25f * r.g,
                    (0.5f * c.b + 0.0f) + 0.25f * r.b};
        } else {
          out[x] = {(0.5f * c.r + 0.25f * l.r) + 0.25f * r.r, (0.5f * c.g + 0.25f * l.g) + 0.25f * r.g,
                    (0.5f * c.b + 0.25f * l.b) + 0.25f * r.b};
        }
      }
    }
    const Color zero{};
    for (uint32_t y = 0; y < h; ++y) {
      const Color* above = y > 0 ? s + uint64_t(y - 1) * w : nullptr;
      const Color* centre = s + uint64_t(y) * w;
      const Color* below = y + 1 < h ? s + uint64_t(y + 1) * w : nullptr;
      Color* out = g + uint64_t(y) * w;
      for (uint32_t x = 0; x < w; ++x) {
        Color c = centre[x];
        Color a = above ? above[x] : zero;
        Color b = below ? below[x] : zero;
        if (y == 0) {
          out[x] = {((0.5f * c.r + 0.0f) + 0.25f * b.r) * decay, ((0.5f * c.g + 0.0f) + 0.25f * b.g) * decay,
                    ((0.5f * c.b + 0.0f) + 0.25f * b.b) * decay};
        } else {
          out[x] = {((0.5f * c.r + 0.25f * a.r) + 0.25f * b.r) * decay,
                    ((0.5f * c.g + 0.25f * a.g) + 0.25f * b.g) * decay,
                    ((0.5f * c.b + 0.25f * a.b) + 0.25f * b.b) * decay};
        }
      }
    }
  } else {
    // With no blur, or an empty canvas, the glow only decays in place.
    for (uint64_t i = 0; i < canvas.pixel_count; ++i) canvas.glow[i] = canvas.glow[i] * decay;
  }
}

void copyCanvas(Canvas& dst, const Canvas& src) {
  uint64_t n = dst.pixel_count;
  // Sizes come from dst, so src needs at least as many pixels; glow_decay is not copied.
  std::memcpy(dst.color, src.color, n * sizeof(Color));
  std::memcpy(dst.glow, src.glow, n * sizeof(Color));
  std::memcpy(dst.mask, src.mask, n);
  dst.scanline = src.scanline;
  setVignette(dst, src.vignette);
  dst.fade = src.fade;
  dst.fade_color = src.fade_color;
  dst.swap_rb = src.swap_rb;
  dst.gain = src.gain;
}

void lerpCanvasLook(Canvas& dst, const Canvas& a, const Canvas& b, float t) {
  // t=0 yields a's look and t=1 yields b's.
  auto lerp = [t](float x, float y) { return x + (y - x) * t; };
  auto lerpColor = [&](Color x, Color y) { return Color{lerp(x.r, y.r), lerp(x.g, y.g), lerp(x.b, y.b)}; };
  dst.scanline = lerp(a.scanline, b.scanline);
  setVignette(dst, lerp(a.vignette, b.vignette));
  dst.fade = lerp(a.fade, b.fade);
  dst.fade_color = lerpColor(a.fade_color, b.fade_color);
  dst.swap_rb = lerp(a.swap_rb, b.swap_rb);
  dst.gain = lerpColor(a.gain, b.gain);
}

void presentCanvas(Canvas& canvas) {
  const uint32_t w = canvas.width, h = canvas.height;
  if (w == 0 || h == 0) return;
  const float s = canvas.swap_rb;
  const float a = canvas.fade;
  const Color fc = canvas.fade_color;
  const Color gain = canvas.gain;
  Surface& out = *canvas.surface;
  for (uint32_t y = 0; y < h; ++y) {
    const float row_factor = canvas.vignette_rows[y];
    // On odd rows, unmasked pixels get scanline times the row vignette, while masked pixels and
    // even rows get the row vignette alone; scanline 0.7 with row factor 0.9 gives 0.63.
    const float scan_factor = canvas.scanline * canvas.vignette_rows[y];
    const bool odd = (y & 1) != 0;
    const uint64_t base = uint64_t(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      const uint64_t i = base + x;
      float f = (odd && canvas.mask[i] == 0) ? scan_factor : row_factor;
      f = f * canvas.vignette_cols[x];
      const Color col = canvas.color[i], gl = canvas.glow[i];
      float r = clampPixel(col.r + gl.r) * f;
      float g = clampPixel(col.g + gl.g) * f;
      float b = clampPixel(col.b + gl.b) * f;
      // The thresholds skip the swap and fade math when it would barely change the pixel; at s=1,
      // red and blue fully exchange.
      if (s > 0.001f) {
        float r0 = r, b0 = b;
        r = r0 + s * (b0 - r0);
        b = b0 + s * (r0 - b0);
      }
      if (a > 0.005f) {
        r = r + a * (fc.r - r);
        g = g + a * (fc.g - g);
        b = b + a * (fc.b - b);
      }
      r = clampPixel(r * gain.r);
      g = clampPixel(g * gain.g);
      b = clampPixel(b * gain.b);
      // The cast truncates, so 0.999 becomes 254.
      out.rgb[i] = Rgb8{uint8_t(r * 255.0f), uint8_t(g * 255.0f), uint8_t(b * 255.0f)};
      // Every presented pixel is fully opaque.
      out.opacity[i] = 255;
    }
  }
}

void fadeCanvasRow(Canvas& canvas, int32_t row, float amount) {
  if (row < 0 || uint32_t(row) >= canvas.height || canvas.width == 0) return;
  Color* c = canvas.color + uint64_t(row) * canvas.width;
  Color* g = canvas.glow + uint64_t(row) * canvas.width;
  // Amounts of 0.999 or more clear the row and zero or less leave it; amount 0.25 scales colour
  // and glow by 0.75.
  if (amount >= 0.999f) {
    std::fill_n(c, canvas.width, Color{});
    std::fill_n(g, canvas.width, Color{});
    return;
  }
  if (amount <= 0.0f) return;
  const float k = 1.0f - amount;
  for (uint32_t x = 0; x < canvas.width; ++x) {
    c[x] = c[x] * k;
    g[x] = g[x] * k;
  }
}

// Half-open span from floor(from) to ceil(to), clipped to [0, limit): 2.3 to 5.1 with limit 4
// gives lo 2, hi 4; a NaN end fails a < b.
bool pixelSpan(float from, float to, uint32_t limit, int64_t& lo, int64_t& hi) {
  const float a = std::max(std::floor(from), 0.0f);
  const float b = std::min(std::ceil(to), float(limit));
  if (!(a < b)) return false;
  lo = int64_t(a);
  hi = int64_t(b);
  return true;
}

// Inclusive range, unlike pixelSpan. The ends are clamped to ±(limit+2) before the cast so that
// huge values cannot overflow it, and the cast truncates toward zero: centre 3.7, half 1 gives lo
// 2, hi 4. The a == a test rejects NaN.
bool boxRange(float centre, float half, uint32_t limit, int64_t& lo, int64_t& hi) {
  const float a = centre - half, b = centre + half;
  if (!(a == a && b == b) || limit == 0) return false;
  const float big = float(limit) + 2.0f;
  lo = std::max<int64_t>(0, int64_t(std::clamp(a, -big, big)));
  hi = std::min<int64_t>(int64_t(limit) - 1, int64_t(std::clamp(b, -big, big)));
  return lo <= hi;
}
