#pragma once
// The plate logo as a cloud of small shaded cubes: placed, turned and scattered per frame, painted
// far to near into a cube layer by fillQuad, then laid over the Canvas.
#include <cstddef>
#include <cstdint>

#include "engine/canvas.h"
#include "engine/pictures.h"

// Canvases above this size get no cubes.
constexpr uint32_t cube_layer_width = 256;
constexpr uint32_t cube_layer_height = 160;
constexpr uint32_t cube_layer_room = cube_layer_width * cube_layer_height;

// Static working buffers, rebuilt every frame; one scene uses them, on the main thread.
struct CubeLayer {
  uint8_t coverage[cube_layer_room];  // 1 where a face was filled this frame; pixel y * width + x
  Color color[cube_layer_room];
  float shade[cube_layer_room];       // glow weight of the face's cube
};
extern CubeLayer cube_layer;

struct Mat3 {
  float m[3][3];  // row-major
};

// The visible cubes of the last frame, in VoxelLogo order; cube_order is the painting order.
struct CubeSlots {
  uint32_t count = 0;
  float speed[voxel_room];
  float view[voxel_room][3];
  Mat3 axes[voxel_room];
  uint16_t voxel[voxel_room];
  uint16_t order[voxel_room];
};
extern CubeSlots cube_slots;

extern const Color cube_palette[11];
extern const Color cube_palette_pink[6];

// The logo's turn at a beat value: Rz(a3) Rx(a2) Ry(a1).
Mat3 logoTurn(float beat);
// How far the cubes are blown out at scene beat B with the landscape's speed-up k.
float cubeScatter(float B, float k);
// One convex quadrilateral (corners in cyclic order, x and y interleaved) into the cube layer.
void fillQuad(size_t width, size_t height, const float corners[8], Color colour, float shade);
// The whole cube pass: returns false (and touches nothing) when the logo is empty or the Canvas is
// larger than the cube layer; otherwise also sets the Canvas's glow_decay to 0.84.
bool drawVoxelCubes(Canvas& canvas, const VoxelLogo& logo, float B, float k);
