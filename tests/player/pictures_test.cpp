/*
 * Checks the picture loaders against the built-in PNG assets and against PNGs the tests build with
 * lodepng. It covers the assets' sizes, colours and lit counts, the two logo slots filled at
 * start-up, the plate's voxels and their layout, the 2048-voxel cap, the resampling of a logo to
 * 100 columns, and the reset of both outputs when the data can't be decoded. The tests use two
 * kinds of output: the global logo_images and voxel_logo, filled by the start-up calls, and fresh
 * heap objects handed to the loaders that take a target.
 */
#include "player/pictures.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "assets/pictures.h"

namespace {

// Pixels decoded as 8-bit RGBA, four bytes per pixel in row-major order.
struct Raw {
  std::vector<uint8_t> rgba;
  unsigned w = 0, h = 0;
};

// Uses EXPECT instead of ASSERT, so a failed decode returns an empty Raw and the caller's size
// checks report it.
Raw decode(const uint8_t* png, uint64_t size) {
  Raw r;
  unsigned char* px = nullptr;
  EXPECT_EQ(lodepng_decode32(&px, &r.w, &r.h, png, size), 0u);
  // The size_t cast keeps w*h*4 from overflowing unsigned arithmetic for large pictures.
  if (px) r.rgba.assign(px, px + size_t(r.w) * r.h * 4);
  std::free(px);
  return r;
}

// Builds an in-memory PNG so the loaders can be fed pictures of chosen sizes and colours; the
// buffer lodepng returns is copied out and then freed.
std::vector<uint8_t> encode(const std::vector<uint8_t>& rgba, unsigned w, unsigned h) {
  unsigned char* png = nullptr;
  size_t size = 0;
  EXPECT_EQ(lodepng_encode32(&png, &size, rgba.data(), w, h), 0u);
  std::vector<uint8_t> out(png, png + size);
  std::free(png);
  return out;
}

using Rgb = std::tuple<int, int, int>;

TEST(Pictures, BuiltInPicturesHaveTheirSizesColoursAndLitCounts) {
  struct Case {
    const char* name;
    const uint8_t* png;
    uint64_t size;
    unsigned w, h;
    int lit;
    size_t colours;  // distinct lit colours
  } cases[] = {
      {"logo 0", picture_logo0_png, picture_logo0_png_size, 100, 27, 1398, 3},
      {"logo 1", picture_logo1_png, picture_logo1_png_size, 100, 27, 1398, 6},
      {"plate", picture_plate_png, picture_plate_png_size, 38, 10, 261, 2},
  };
  // One mask per case, in case order, so index 0 is logo 0 and index 1 is logo 1.
  std::vector<std::vector<bool>> lit_masks;
  for (const Case& k : cases) {
    Raw r = decode(k.png, k.size);
    ASSERT_EQ(r.w, k.w) << k.name;
    ASSERT_EQ(r.h, k.h) << k.name;
    int lit = 0;
    std::set<Rgb> colours;
    std::vector<bool> mask;
    for (size_t i = 0; i < size_t(r.w) * r.h; ++i) {
      const uint8_t* p = &r.rgba[i * 4];
      EXPECT_EQ(p[3], 255) << k.name << " must be fully opaque";
      // A pixel counts as lit when any colour channel is nonzero; alpha plays no part, since every
      // pixel must be opaque anyway.
      bool on = p[0] | p[1] | p[2];
      mask.push_back(on);
      if (on) {
        ++lit;
        colours.insert({p[0], p[1], p[2]});
      }
    }
    EXPECT_EQ(lit, k.lit) << k.name;
    EXPECT_EQ(colours.size(), k.colours) << k.name;
    if (std::string(k.name) == "logo 0") {
      EXPECT_EQ(colours, (std::set<Rgb>{{68, 68, 68}, {108, 108, 108}, {149, 149, 149}}));
    }
    if (std::string(k.name) == "plate") {
      EXPECT_EQ(colours, (std::set<Rgb>{{255, 255, 255}, {128, 128, 128}}));
    }
    if (std::string(k.name) == "logo 1") {
      for (const Rgb& c : colours) {
        auto [r8, g8, b8] = c;
        // Each lit colour of the second logo must lean blue (blue above both others) or magenta
        // (red and blue above green, without being blue).
        bool blue = b8 > r8 && b8 > g8;
        bool magenta = r8 > g8 && b8 > g8 && !blue;
        EXPECT_TRUE(blue || magenta) << r8 << "," << g8 << "," << b8;
      }
    }
    lit_masks.push_back(mask);
  }
  // The two logos may differ in colour but must light exactly the same pixels.
  EXPECT_EQ(lit_masks[0], lit_masks[1]) << "both logos carry the same lettering";
}

TEST(Pictures, StartUpFillsBothLogoSlotsOneToOne) {
  loadLogoImages();
  const uint8_t* pngs[2] = {picture_logo0_png, picture_logo1_png};
  const uint64_t sizes[2] = {picture_logo0_png_size, picture_logo1_png_size};
  for (int slot = 0; slot < 2; ++slot) {
    const LogoImage& img = logo_images[slot];
    ASSERT_EQ(img.ready, 1);
    ASSERT_EQ(img.width, 100u);
    ASSERT_EQ(img.rows, 27u);
    Raw r = decode(pngs[slot], sizes[slot]);
    int lit = 0;
    // Cells 0 to 2699 map one to one onto the 100 x 27 picture; every cell beyond that must stay
    // black.
    for (uint64_t i = 0; i < logo_cell_room; ++i) {
      const Color c = img.cells[i];
      if (i >= 2700) {
        ASSERT_TRUE(c.r == 0 && c.g == 0 && c.b == 0) << "cells past the picture stay empty";
        continue;
      }
      EXPECT_FLOAT_EQ(c.r, r.rgba[i * 4] / 255.0f);
      EXPECT_FLOAT_EQ(c.b, r.rgba[i * 4 + 2] / 255.0f);
      lit += c.r > 0 || c.g > 0 || c.b > 0;
    }
    EXPECT_EQ(lit, 1398) << "slot " << slot;
  }
}

TEST(Pictures, PlateGivesFourVoxelsPerBrightPixel) {
  buildVoxelLogo();
  const VoxelLogo& v = voxel_logo;
  // 261 lit plate pixels times 4 layers gives 1044.
  ASSERT_EQ(v.count, 1044u);
  EXPECT_EQ(v.plate_width, 38.0f);
  EXPECT_EQ(v.plate_height, 10.0f);
  EXPECT_EQ(v.plate_depth, 4.0f);
  for (uint64_t i = 0; i < v.count; ++i) {
    // Voxels come in groups of four per pixel, with layers 0 to 3 in order, so i % 4 is the layer.
    EXPECT_EQ(v.layer[i], i % 4);
    // Offsets centre the plate on the origin: 18.5 = (38 - 1) / 2, 4.5 = (10 - 1) / 2 and 1.5 = (4
    // - 1) / 2; y is flipped so row 0 is at the top.
    EXPECT_EQ(v.dx[i], float(v.column[i]) - 18.5f);
    EXPECT_EQ(v.dy[i], 4.5f - float(v.row[i]));
    EXPECT_EQ(v.dz[i], float(v.layer[i]) - 1.5f);
    // i - i % 4 is the first voxel of the pixel's group, so all four layers share one pixel hash.
    EXPECT_EQ(v.pixel_hash[i], v.pixel_hash[i - i % 4]);
    float len = std::sqrt(v.scatter_x[i] * v.scatter_x[i] + v.scatter_y[i] * v.scatter_y[i] +
                          v.scatter_z[i] * v.scatter_z[i]);
    EXPECT_NEAR(len, 1.0f, 1e-5f);
    // The plate's only lit colours are white and a grey of 128, giving these two brightness
    // values.
    EXPECT_TRUE(v.brightness[i] == 1.0f || v.brightness[i] == 128.0f / 255.0f);
  }
  // The seed of the first voxel, by hand: lowbias32 of (0 ^ x*73856093 ^ y*19349663).
  uint32_t x = v.column[0], y = v.row[0];
  uint32_t h = (x * 73856093u) ^ (y * 19349663u);
  h ^= h >> 16; h *= 0x7feb352du; h ^= h >> 15; h *= 0x846ca68bu; h ^= h >> 16;
  EXPECT_EQ(v.seed[0], h);
  EXPECT_EQ(v.pixel_hash[0], h);
}

TEST(Pictures, LargerPlateStopsAt2048Voxels) {
  // All channels 255, so every pixel is bright and opaque.
  std::vector<uint8_t> rgba(40 * 20 * 4, 255);  // 800 bright pixels
  std::vector<uint8_t> png = encode(rgba, 40, 20);
  auto v = std::make_unique<VoxelLogo>();
  buildVoxelLogoFrom(*v, png.data(), png.size());
  // 2048 voxels at four per pixel is 512 pixels, so the last voxel belongs to pixel 511.
  ASSERT_EQ(v->count, 2048u);
  EXPECT_EQ(v->row[2047], 12);  // pixel 511 in row-major order: row 12, column 31
  EXPECT_EQ(v->column[2047], 31);
  EXPECT_EQ(v->layer[2047], 3);
}

TEST(Pictures, LogoResamplesToHundredColumnsAndDropsDarkPixels) {
  // 200 x 100: rows (100*100 + 100) / 200 = 50; every second column and row, from 1.
  std::vector<uint8_t> rgba(200 * 100 * 4, 0);
  for (unsigned y = 0; y < 100; ++y)
    for (unsigned x = 0; x < 200; ++x) {
      uint8_t* p = &rgba[(y * 200 + x) * 4];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = (x == 3) ? 12 : (x == 5 ? 13 : 0);
      p[3] = 255;
    }
  // Pixels with only a blue of 12 or 13: the first drops out, the second stays.
  for (unsigned y = 0; y < 100; ++y) {
    rgba[(y * 200 + 3) * 4 + 0] = rgba[(y * 200 + 3) * 4 + 1] = 0;
    rgba[(y * 200 + 5) * 4 + 0] = rgba[(y * 200 + 5) * 4 + 1] = 0;
  }
  std::vector<uint8_t> png = encode(rgba, 200, 100);
  auto img = std::make_unique<LogoImage>();
  loadLogoImage(*img, 0, png.data(), png.size());
  ASSERT_EQ(img->rows, 50u);
  ASSERT_EQ(img->width, 100u);
  EXPECT_FLOAT_EQ(img->cells[10 * 100 + 20].r, 41 / 255.0f);  // x = 2c + 1
  EXPECT_FLOAT_EQ(img->cells[10 * 100 + 20].g, 21 / 255.0f);  // y = (100r + 50) / 50
  // Row 7 is arbitrary. Column 1 samples x = 3, where blue is 12, and column 2 samples x = 5,
  // where blue is 13.
  const Color dropped = img->cells[7 * 100 + 1], kept = img->cells[7 * 100 + 2];
  EXPECT_EQ(dropped.b, 0.0f);
  EXPECT_FLOAT_EQ(kept.b, 13 / 255.0f);

  // 100 x 300: 300 rows limited to 64.
  std::vector<uint8_t> tall(100 * 300 * 4, 200);
  png = encode(tall, 100, 300);
  loadLogoImage(*img, 1, png.data(), png.size());
  EXPECT_EQ(img->rows, 64u);
}

TEST(Pictures, UndecodablePictureIsReportedAndLeftEmpty) {
  const uint8_t junk[] = {1, 2, 3, 4};
  auto img = std::make_unique<LogoImage>();
  // rows, ready and count are preset to nonzero values so the test can show that a failed decode
  // clears them.
  img->rows = 5;
  img->ready = 1;
  testing::internal::CaptureStderr();
  loadLogoImage(*img, 1, junk, sizeof junk);
  auto v = std::make_unique<VoxelLogo>();
  v->count = 9;
  buildVoxelLogoFrom(*v, junk, sizeof junk);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[intrologo] PNG 1 decode failed: error.InvalidPngData \xE2\x80\x94 picture disabled\n"
            "[voxelogo] plate decode failed: error.InvalidPngData \xE2\x80\x94 no cubes\n");
  EXPECT_EQ(img->rows, 0u);
  EXPECT_EQ(img->ready, 0);
  EXPECT_EQ(img->width, 0u);
  EXPECT_EQ(v->count, 0u);
}

}  // namespace
