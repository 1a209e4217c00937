#pragma once
// The cell-level picture: colours, opacity and glyphs per pixel, two pixel rows per text row.
#include <cstdint>

#include "engine/allocator.h"
#include "engine/color.h"
#include "engine/error.h"

struct Surface {
  Rgb8* rgb = nullptr;         // owned; pixel (x, y) is element y * width + x
  uint8_t* opacity = nullptr;  // owned; 0 transparent, anything else opaque (1 = painted by a composite)
  uint32_t* glyphs = nullptr;  // owned; low 21 bits a Unicode scalar value, 0 none; higher bits ignored
  uint64_t width = 0;
  uint64_t height = 0;
  int32_t x = 0;  // placement in a composite target
  int32_t y = 0;
  int32_t z = 0;  // higher is in front
};

constexpr uint32_t glyph_mask = 0x1FFFFF;
constexpr uint64_t max_surfaces = 2048;

// The Surface does not keep the allocator: destroySurface must be given the same one.
Result<Surface*> createSurface(Allocator& allocator, uint64_t width, uint64_t height, Rgb8 fill);
void destroySurface(Surface* surface, Allocator& allocator);

// Stacks up to 2048 Surfaces into target, front-most (highest z, then earliest) first; each
// target pixel is painted at most once per call. The caller clears the target beforehand.
void compositeSurfaces(Surface* const* surfaces, uint64_t count, Surface& target);
