#pragma once
// Depth, angle and shade of an endless tunnel as bytes, for a grid twice the Canvas's size in each
// direction centred on it, so a tunnel can wander about the screen by table look-ups alone.
#include <cstdint>

constexpr int32_t tunnel_max_width = 220;
constexpr int32_t tunnel_max_height = 112;
constexpr uint32_t tunnel_plane_bytes = 98560;  // 2 * 220 * 2 * 112 grid points

// Grid point (column j, row i) is element i * 2w + j, at dx = j - w, dy = i - h from the centre.
struct TunnelTables {
  int32_t cached_width = 0;  // the size the planes were last built (or accepted) for
  int32_t cached_height = 0;
  uint8_t depth[tunnel_plane_bytes];  // floor(8192 / max(r, 1)), low 8 bits
  uint8_t angle[tunnel_plane_bytes];  // round(atan2 / pi * 256), low 8 bits: twice round per turn
  uint8_t shade[tunnel_plane_bytes];  // 0 at the centre, 255 from radius 44 on
};

// Main thread only; shared by every tunnel.
extern TunnelTables tunnel_tables;

// Rebuilds the planes for a new size; a Canvas of 221 columns or 113 rows or more leaves them and
// the cache as they were, so callers check the cache against their size before using them.
void buildTunnelTables(int32_t width, int32_t height);
