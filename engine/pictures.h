#pragma once
// The built-in logo and plate pictures as the scenes read them; the player fills them at start-up.
#include <cstddef>
#include <cstdint>

#include "engine/color.h"

constexpr uint64_t logo_cell_room = 10240;
constexpr uint64_t logo_columns = 100;
constexpr uint64_t logo_max_rows = 64;
constexpr uint64_t voxel_room = 2048;

// Written once by main before any mode starts, read-only afterwards: no lock.
struct LogoImage {
  Color cells[logo_cell_room];  // cell (r, c) at r * 100 + c; (0, 0, 0) where dark
  uint64_t width = 0;           // 100 when filled, else 0
  uint64_t rows = 0;            // filled rows, at most 64; 0 when the picture is missing
  uint8_t ready = 0;            // 1 when filled
};

extern LogoImage logo_images[2];

// The plate as a cloud of cubes, four layers deep; the first count entries of each array hold.
struct VoxelLogo {
  uint64_t count = 0;
  float dx[voxel_room], dy[voxel_room], dz[voxel_room];  // from the plate centre, up positive
  uint32_t seed[voxel_room];
  float scatter_x[voxel_room], scatter_y[voxel_room], scatter_z[voxel_room];  // unit direction
  Color color[voxel_room];
  float brightness[voxel_room];
  uint32_t pixel_hash[voxel_room];  // equal for a pixel's four layers
  float plate_width = 0, plate_height = 0, plate_depth = 0;
  uint8_t column[voxel_room], row[voxel_room], layer[voxel_room];
};

extern VoxelLogo voxel_logo;
