#pragma once
// The built-in logo and plate pictures, prepared once at start-up and read by the scenes.
#include <cstdint>

#include "engine/color.h"

constexpr uint64_t logo_cell_room = 10240;
constexpr uint64_t voxel_room = 2048;

struct LogoImage {
  Color cells[logo_cell_room];  // cell (r, c) at r * 100 + c; (0, 0, 0) where dark
  uint64_t width = 0;           // 100 when filled
  uint64_t rows = 0;            // filled rows, at most 64
  uint8_t ready = 0;
};

extern LogoImage logo_images[2];

struct VoxelLogo {
  uint64_t count = 0;
  float dx[voxel_room], dy[voxel_room], dz[voxel_room];
  uint32_t seed[voxel_room];
  float scatter_x[voxel_room], scatter_y[voxel_room], scatter_z[voxel_room];
  Color color[voxel_room];
  float brightness[voxel_room];
  uint32_t pixel_hash[voxel_room];
  float plate_width = 0, plate_height = 0, plate_depth = 0;
  uint8_t column[voxel_room], row[voxel_room], layer[voxel_room];
};

extern VoxelLogo voxel_logo;

void loadLogoImages();
void buildVoxelLogo();
