#pragma once
// The floating-point drawing target of every scene and its post-processing into a Surface.
#include <cstdint>

#include "engine/allocator.h"
#include "engine/color.h"
#include "engine/error.h"
#include "engine/surface.h"

struct Canvas {
  Allocator* allocator = nullptr;  // the one the Canvas was made with; destroyCanvas uses it
  uint64_t pixel_count = 0;        // width * height
  Color* color = nullptr;          // owned; main plane, pixel (x, y) at y * width + x
  Color* glow = nullptr;           // owned; additive light carried across frames
  Color* scratch = nullptr;        // owned; working plane, clobbered by beginCanvasFrame
  uint8_t* mask = nullptr;         // owned; non-zero exempts a pixel from the scanline factor
  float* vignette_cols = nullptr;  // owned; width entries
  float* vignette_rows = nullptr;  // owned; height entries
  Surface* surface = nullptr;      // owned; target of presentCanvas
  uint32_t width = 0;
  uint32_t height = 0;
  // The look: what copyCanvas copies and lerpCanvasLook blends.
  float swap_rb = 0.0f;
  float fade = 0.0f;
  Color fade_color{1.0f, 1.0f, 1.0f};
  Color gain{1.0f, 1.0f, 1.0f};
  float glow_decay = 0.72f;
  float scanline = 0.87f;
  float vignette = 0.22f;
  bool glow_blur = true;

  Color& at(uint32_t x, uint32_t y) { return color[uint64_t(y) * width + x]; }
  Color& glowAt(uint32_t x, uint32_t y) { return glow[uint64_t(y) * width + x]; }
};

Result<Canvas*> createCanvas(Allocator& allocator, uint32_t width, uint32_t height);
void destroyCanvas(Canvas* canvas);

// Clears the mask, blurs (1-2-1) and decays the glow plane; run before each scene draws.
void beginCanvasFrame(Canvas& canvas);
// Planes, mask and look from src into dst of the same size.
void copyCanvas(Canvas& dst, const Canvas& src);
void lerpCanvasLook(Canvas& dst, const Canvas& a, const Canvas& b, float t);
// Colour plus glow through scanlines, vignette, swap, fade and gain into the Canvas's Surface.
void presentCanvas(Canvas& canvas);
void fadeCanvasRow(Canvas& canvas, int32_t row, float amount);
void rebuildVignette(Canvas& canvas);
void setCanvasLook(Canvas& canvas, float glow_decay, float scanline, float vignette);

// [lo, hi) of the pixel indices covering [from, to], cut to [0, limit); false when that is empty
// or a bound is NaN.
bool pixelSpan(float from, float to, uint32_t limit, int64_t& lo, int64_t& hi);

// A float position truncated toward zero into [0, limit): values in (-1, 0) land on pixel 0, NaN and
// everything outside on none.
inline bool pixelIndex(float v, uint32_t limit, uint32_t& out) {
  if (!(v > -1.0f && v < float(limit))) return false;
  out = uint32_t(int32_t(v));
  return true;
}

// max(0, trunc(centre - half)) .. min(limit - 1, trunc(centre + half)), inclusive; false when empty
// or a bound is NaN.
bool boxRange(float centre, float half, uint32_t limit, int64_t& lo, int64_t& hi);
