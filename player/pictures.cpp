/*
 * Turns embedded PNG pictures into the data that two logo effects draw from. The first is a grid
 * of colours, 100 columns wide, for each of two logo slots. The second is a voxel set with four
 * layers for each bright pixel of a plate picture. Each picture is decoded into a temporary
 * Surface from a local PageAllocator and freed after sampling. A failed decode prints a message
 * and leaves the target empty.
 */
#include "player/pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "assets/pictures.h"
#include "engine/allocator.h"
#include "engine/hash.h"
#include "engine/png.h"
#include "engine/surface.h"
#include "player/messages.h"

namespace {

void clearLogo(LogoImage& image) {
  std::fill_n(image.cells, logo_cell_room, Color{});
  image.width = 0;
  image.rows = 0;
  image.ready = 0;
}

// Nearest-neighbour resampling to 100 columns keeping the aspect ratio; dark pixels drop out.
void fillLogo(LogoImage& image, const Surface& s) {
  const uint64_t w = s.width, h = s.height;
  if (w == 0 || h == 0) return;
  // Rows are rounded to keep the aspect ratio at 100 columns: a 200 x 100 picture gives (100*100 +
  // 100) / 200 = 50 rows, then the count is capped at logo_max_rows.
  uint64_t rows = (h * logo_columns + w / 2) / w;
  if (rows == 0) return;
  rows = std::min(rows, logo_max_rows);
  for (uint64_t r = 0; r < rows; ++r) {
    // Each row samples near the middle of its band: with h = 100 and 50 rows, row 0 reads y 1 and
    // row 49 reads y 99.
    const uint64_t y = std::min((h * r + h / 2) / rows, h - 1);
    for (uint64_t c = 0; c < logo_columns; ++c) {
      const uint64_t x = std::min((w * c + w / 2) / logo_columns, w - 1);
      const Rgb8 p = s.rgb[y * w + x];
      const Color v{float(p.r) / 255.0f, float(p.g) / 255.0f, float(p.b) / 255.0f};
      const bool lit = std::max({v.r, v.g, v.b}) > 0.05f;
      image.cells[r * logo_columns + c] = lit ? v : Color{};
    }
  }
  image.width = logo_columns;
  image.rows = rows;
  // ready is set only once cells, width and rows are all filled; each early return leaves the
  // state that clearLogo set.
  image.ready = 1;
}

void fillVoxels(VoxelLogo& v, const Surface& s) {
  const uint64_t w = s.width, h = s.height;
  v.plate_width = float(w);
  v.plate_height = float(h);
  v.plate_depth = 4.0f;
  // Offsets are centred on the plate with y flipped so that up is positive; the four layers sit at
  // dz -1.5, -0.5, 0.5 and 1.5.
  const float cx = float(w - 1) * 0.5f, cy = float(h - 1) * 0.5f;
  for (uint64_t y = 0; y < h; ++y) {
    for (uint64_t x = 0; x < w; ++x) {
      const Rgb8 p = s.rgb[y * w + x];
      const uint8_t peak = std::max({p.r, p.g, p.b});
      if (peak < 64) continue;
      const uint32_t xh = uint32_t(x) * 73856093u, yh = uint32_t(y) * 19349663u;
      // The pixel hash is shared by all four layers, while seed below also mixes in z so that each
      // layer differs.
      const uint32_t pixel = lowbias32(xh ^ yh);
      for (uint32_t z = 0; z < 4; ++z) {
        const uint64_t n = v.count;
        // Voxels are appended after v.count, and filling stops at voxel_room, even partway through
        // a pixel's layers.
        if (n == voxel_room) return;
        v.column[n] = uint8_t(x);
        v.row[n] = uint8_t(y);
        v.layer[n] = uint8_t(z);
        const float dx = float(x) - cx, dy = cy - float(y), dz = float(z) - 1.5f;
        v.dx[n] = dx;
        v.dy[n] = dy;
        v.dz[n] = dz;
        const uint32_t seed = lowbias32((z * 83492791u) ^ xh ^ yh);
        v.seed[n] = seed;
        v.pixel_hash[n] = pixel;
        const float u1 = unitHash24(seed ^ 0xcc623af3u);
        const float u2 = unitHash24(seed ^ 0x6a99b4acu);
        const float u3 = unitHash24(seed ^ 0x08d12e65u);
        const float sx = dx + 7.0f * (u1 - 0.5f);
        const float sy = 1.5f * dy + 7.0f * (u2 - 0.5f);
        const float sz = 2.0f * dz + 9.0f * (u3 - 0.5f);
        const float len = std::sqrt(sx * sx + sy * sy + sz * sz);
        // The scatter direction is the voxel's offset, with dy and dz stretched, plus hashed
        // jitter, scaled to length 1; a vector of near-zero length falls back to straight up.
        if (len > 0.0001f) {
          v.scatter_x[n] = sx / len;
          v.scatter_y[n] = sy / len;
          v.scatter_z[n] = sz / len;
        } else {
          v.scatter_x[n] = 0.0f;
          v.scatter_y[n] = 1.0f;
          v.scatter_z[n] = 0.0f;
        }
        v.color[n] = Color{float(p.r) / 255.0f, float(p.g) / 255.0f, float(p.b) / 255.0f};
        v.brightness[n] = float(peak) / 255.0f;
        v.count = n + 1;
      }
    }
  }
}

}  // namespace

void loadLogoImage(LogoImage& image, int slot, const uint8_t* png, size_t size) {
  clearLogo(image);
  PageAllocator pages;
  Result<Surface*> decoded = loadPngSurface(pages, png, size);
  if (!decoded) {
    printMessage(std::string("[intrologo] PNG ") + char('0' + slot) + " decode failed: error." +
                 errorName(decoded.error()) + " \xE2\x80\x94 picture disabled\n");
    return;
  }
  fillLogo(image, *decoded.value());
  destroySurface(decoded.value(), pages);
}

void buildVoxelLogoFrom(VoxelLogo& voxels, const uint8_t* png, size_t size) {
  // The count is reset first because fillVoxels appends from it; a plate with zero width or height
  // is skipped, so fillVoxels never computes w - 1 on zero.
  voxels.count = 0;
  PageAllocator pages;
  Result<Surface*> decoded = loadPngSurface(pages, png, size);
  if (!decoded) {
    printMessage(std::string("[voxelogo] plate decode failed: error.") + errorName(decoded.error()) +
                 " \xE2\x80\x94 no cubes\n");
    return;
  }
  if (decoded.value()->width != 0 && decoded.value()->height != 0) fillVoxels(voxels, *decoded.value());
  destroySurface(decoded.value(), pages);
}

void loadLogoImages() {
  loadLogoImage(logo_images[0], 0, picture_logo0_png, size_t(picture_logo0_png_size));
  loadLogoImage(logo_images[1], 1, picture_logo1_png, size_t(picture_logo1_png_size));
}

void buildVoxelLogo() { buildVoxelLogoFrom(voxel_logo, picture_plate_png, size_t(picture_plate_png_size)); }
