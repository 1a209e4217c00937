/*
 * Places one of two logo pictures on the canvas and uses it in two ways. drawLogoPlate lights the
 * picture's bright pixels on pulse beats and darkens its dim ones. dimAroundLogoPlate darkens
 * every pixel outside the lit picture during beat windows. Both call placeLogoImage, then
 * pictureAt to map each canvas pixel back to a picture pixel, so a plate's flash and its mask fall
 * on the same pixels. Nothing is kept between calls.
 */
#include "scenes/common/logo_plate.h"

#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"
#include "engine/pictures.h"

namespace {

constexpr float dream_window_beats[] = {264.0f};

// A How we dream row is fitted to the canvas and tints strongly. Its dim_amount of 0 means no
// pixel is darkened, and its masking windows last 11 beats with 4-beat fades.
constexpr LogoPlate dreamPlate(std::span<const float> windows, float mask_strength) {
  LogoPlate p;
  p.window_beats = windows;
  p.fit = true;
  p.tint_amount = 0.85f;
  p.dim_amount = 0.0f;
  p.glow_gain = 0.1f;
  p.window_length = 11.0f;
  p.window_fade = 4.0f;
  p.mask_strength = mask_strength;
  return p;
}

}  // namespace

const LogoPlate dream_plates[2] = {dreamPlate({}, 0.9f), dreamPlate(dream_window_beats, 1.0f)};

namespace {

// Bit 0 of slot picks one of the first two entries of logo_images.
const LogoImage& plateImage(const LogoPlate& plate) { return logo_images[plate.slot & 1]; }

// The picture pixel a canvas pixel shows, or nullptr outside the laid picture.
const Color* pictureAt(const ImagePlacement& p, const LogoImage& image, int64_t column, int64_t row) {
  // Maps the pixel centre into placed-picture units: with scale 2 and x 10, column 13 gives u =
  // (13.5 - 10) / 2 = 1.75, placed column 1.
  const float u = (float(column) + 0.5f - p.x) / p.scale;
  const float v = (float(row) + 0.5f - p.y) / p.scale;
  // Compared as floats so that no out-of-range value is ever converted; NaN counts as outside.
  if (!(u >= 0.0f && v >= 0.0f)) return nullptr;
  if (!(u < float(p.placed_width) && v < float(p.placed_height))) return nullptr;
  uint64_t iu = uint64_t(u), iv = uint64_t(v);
  if (iu >= p.placed_width || iv >= p.placed_height) return nullptr;
  uint64_t r, c;
  // Undoes the turn. Orientation 1 reads placed column u as the picture row and counts picture
  // columns from the right by v. Orientations 2 and 3 count picture rows from the bottom by u.
  switch (p.orientation) {
    case 0:
      r = iv;
      c = iu;
      break;
    case 1:
      r = iu;
      c = p.image_width - 1 - iv;
      break;
    default:
      r = p.image_height - 1 - iu;
      c = iv;
      break;
  }
  return &image.cells[r * p.image_width + c];
}

inline bool lit(const Color& c) { return c.r + c.g + c.b > 0.0f; }

}  // namespace

ImagePlacement placeLogoImage(const LogoPlate& plate, const Canvas& canvas) {
  const LogoImage& image = plateImage(plate);
  // A picture that failed to load, or one larger than its storage, is not drawn.
  if (plate.hidden || image.width == 0 || image.rows == 0 || image.width * image.rows > logo_cell_room) return {};
  ImagePlacement p;
  p.image_width = image.width;
  p.image_height = image.rows;
  p.orientation = plate.orientation & 3;
  if (p.orientation == 0) {
    p.placed_width = image.width;
    p.placed_height = image.rows;
  } else {
    p.placed_width = image.rows;
    p.placed_height = image.width;
  }
  const float cw = float(canvas.width), ch = float(canvas.height);
  const float pw = float(p.placed_width), ph = float(p.placed_height);
  if (plate.fit) {
    // A fitted picture is centred without rounding: 200x100 on a 220x112 canvas with fit_share 1
    // takes s = min(1.1, 1.12) = 1.1, x = 0, y = 1.
    const float s = std::min(cw / pw, ch / ph) * plate.fit_share;
    p.scale = s;
    p.x = (cw - pw * s) / 2.0f;
    p.y = (ch - ph * s) / 2.0f;
  } else {
    const float s = plate.scale;
    p.scale = s;
    if (plate.x)
      p.x = *plate.x;
    else if (plate.right_margin)
      p.x = cw - pw * s - *plate.right_margin;
    else
      p.x = std::floor((cw - pw * s) / 2.0f);
    // Measured from a centred band, so the place does not depend on the picture's height.
    p.y = std::round((ch - plate.ref_height) / 2.0f + plate.y_offset);
  }
  p.valid = true;
  return p;
}

void drawLogoPlate(Canvas& canvas, const LogoPlate& plate, float beat) {
  if (plate.pulse_beats.empty()) return;
  const float h = std::max(plate.pulse_width * 0.5f, 0.001f);
  float level = 0.0f;
  // Each pulse beat gives a triangle of half-width h. With pulse_width 1 and exponent 1.5, a beat
  // 0.25 from a pulse gives a = 0.5 and a level of about 0.35. Overlapping pulses take the
  // brightest, not the sum.
  for (float p : plate.pulse_beats) {
    const float a = 1.0f - std::fabs(beat - p) / h;
    if (a > 0.0f) level = std::max(level, std::pow(a, plate.pulse_exponent));
  }
  if (!(level > 0.003f)) return;
  const ImagePlacement p = placeLogoImage(plate, canvas);
  if (!p.valid) return;
  const LogoImage& image = plateImage(plate);

  int64_t y_lo, y_hi, x_lo, x_hi;
  if (!pixelSpan(p.y, float(p.placed_height) * p.scale + p.y, canvas.height, y_lo, y_hi)) return;
  if (!pixelSpan(p.x, float(p.placed_width) * p.scale + p.x, canvas.width, x_lo, x_hi)) return;
  const bool dims = plate.dim_amount > 0.001f;
  for (int64_t row = y_lo; row < y_hi; ++row) {
    for (int64_t column = x_lo; column < x_hi; ++column) {
      const Color* px = pictureAt(p, image, column, row);
      if (!px || !lit(*px)) continue;
      const Color P = *px;
      const float L = std::max({P.r, P.g, P.b});
      if (!(L > 0.0f)) continue;
      // With level_norm 0.655, a pixel whose largest channel is 0.655 or more counts fully. With
      // dim_threshold 0.55, pixels under about 0.36 darken instead of lighting.
      const float k = std::min(L / plate.level_norm, 1.0f);
      const uint64_t i = uint64_t(row) * canvas.width + uint64_t(column);
      Color& col = canvas.color[i];
      // With the darkening switched off, the dim plate lights like the lettering.
      if (dims && k < plate.dim_threshold) {
        const float f = std::min(plate.dim_amount * level * (1.0f - k / plate.dim_threshold), 1.0f);
        const float m = 1.0f - f;
        col = {col.r * m, col.g * m, col.b * m};
        continue;
      }
      // Contrast 0 makes T white. Contrast 1 makes T the pixel's own colour, scaled so that its
      // largest channel is 1.
      const Color T{1.0f + plate.contrast * (P.r / L - 1.0f), 1.0f + plate.contrast * (P.g / L - 1.0f),
                    1.0f + plate.contrast * (P.b / L - 1.0f)};
      const float a = std::min(plate.tint_amount * level * k, 1.0f);
      col.r += (T.r - col.r) * a;
      col.g += (T.g - col.g) * a;
      col.b += (T.b - col.b) * a;
      const float g = plate.glow_gain * level * k;
      Color& glw = canvas.glow[i];
      glw.r += T.r * g;
      glw.g += T.g * g;
      glw.b += T.b * g;
    }
  }
}

void dimAroundLogoPlate(Canvas& canvas, const LogoPlate& plate, float beat) {
  if (plate.window_beats.empty()) return;
  const float Lw = plate.window_length, F = plate.window_fade;
  float d = 0.0f;
  // For the second dream row (w 264, F 4, Lw 11), the mask builds over beats 260 to 264, holds to
  // 275 and lifts by 279.
  for (float w : plate.window_beats) {
    const float rise = smoothstep((beat - (w - F)) / F);
    const float fall = 1.0f - smoothstep((beat - (w + Lw)) / F);
    d = std::max(d, rise * fall);
  }
  if (!(d > 0.003f)) return;
  const ImagePlacement p = placeLogoImage(plate, canvas);
  if (!p.valid || canvas.pixel_count == 0) return;
  const LogoImage& image = plateImage(plate);
  // Every canvas pixel is visited because the darkening lies outside the picture. At full strength
  // 1, m reaches 0 and blacks out both colour and glow everywhere but the lit logo.
  const float m = 1.0f - plate.mask_strength * d;
  for (uint32_t row = 0; row < canvas.height; ++row) {
    for (uint32_t column = 0; column < canvas.width; ++column) {
      const Color* px = pictureAt(p, image, column, row);
      if (px && lit(*px)) continue;
      const uint64_t i = uint64_t(row) * canvas.width + column;
      Color& col = canvas.color[i];
      Color& glw = canvas.glow[i];
      col = {col.r * m, col.g * m, col.b * m};
      glw = {glw.r * m, glw.g * m, glw.b * m};
    }
  }
}
