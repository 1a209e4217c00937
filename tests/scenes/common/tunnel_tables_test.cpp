/*
 * Builds the shared tunnel lookup tables and checks them at known offsets from the centre, then
 * checks the size cache. A size within the limit is built, and a size over it leaves the tables
 * byte-identical. A repeat of the cached size returns without writing, and zero clears the cached
 * size. The tests share the global tunnel_tables, so each call's effect depends on the call before
 * it.
 */
#include "scenes/common/tunnel_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The tables cover offsets from -w to w-1 and from -h to h-1, stored row by row in a 2w-wide grid.
// For w = 100, h = 50 the centre (0, 0) is at 50 × 200 + 100 = 10100.
uint32_t at(int32_t w, int32_t h, int32_t dx, int32_t dy) { return uint32_t((dy + h) * 2 * w + (dx + w)); }

TEST(TunnelTables, CentreRadiiAndOppositeAngles) {
  const int32_t w = 100, h = 50;
  buildTunnelTables(w, h);
  const TunnelTables& t = tunnel_tables;
  ASSERT_EQ(t.cached_width, w);
  ASSERT_EQ(t.cached_height, h);
  EXPECT_EQ(t.depth[at(w, h, 0, 0)], 0);
  EXPECT_EQ(t.angle[at(w, h, 0, 0)], 0);
  EXPECT_EQ(t.shade[at(w, h, 0, 0)], 0);
  EXPECT_EQ(t.shade[at(w, h, 22, 0)], 63);
  EXPECT_EQ(t.shade[at(w, h, 0, -44)], 255);
  EXPECT_EQ(t.shade[at(w, h, 60, 30)], 255);
  // Radius 5 gives 8192 / 5 = 1638, and only its low byte, 1638 & 0xFF = 102, is stored.
  EXPECT_EQ(t.depth[at(w, h, 3, 4)], (8192 / 5) & 0xFF);
  // A quarter turn is half the byte's range; below the axis the angle wraps from 256 down.
  EXPECT_EQ(t.angle[at(w, h, 0, 10)], 128);
  EXPECT_EQ(t.angle[at(w, h, 0, -10)], 128);
  EXPECT_EQ(t.angle[at(w, h, 10, -10)], 192);
  const int32_t points[][2] = {{1, 0}, {7, 3}, {-5, 9}, {30, -17}, {-44, -2}, {13, 40}, {2, -49}};
  for (const auto& p : points) {
    const int a = t.angle[at(w, h, p[0], p[1])], b = t.angle[at(w, h, -p[0], -p[1])];
    // With a quarter turn at 128, a half turn is 256, which wraps to the same byte. So opposite
    // points must agree up to one step of rounding, and 255 is that step taken the other way.
    const int diff = (a - b + 256) % 256;
    EXPECT_TRUE(diff <= 1 || diff == 255) << p[0] << "," << p[1] << ": " << a << " vs " << b;
  }
}

TEST(TunnelTables, LimitsAndCache) {
  buildTunnelTables(220, 112);
  EXPECT_EQ(tunnel_tables.cached_width, 220);
  EXPECT_EQ(tunnel_tables.cached_height, 112);
  EXPECT_EQ(tunnel_tables.shade[at(220, 112, 0, 0)], 0);
  // The last byte of the shade plane is at full shade too.
  EXPECT_EQ(tunnel_tables.shade[tunnel_plane_bytes - 1], 255);

  buildTunnelTables(40, 20);
  // A heap copy of the whole struct, compared byte for byte after each size that is over 220 wide
  // or over 112 high.
  auto before = std::make_unique<TunnelTables>(tunnel_tables);
  for (const auto& size : {std::pair{221, 112}, std::pair{40, 113}, std::pair{400, 300}}) {
    buildTunnelTables(size.first, size.second);
    EXPECT_EQ(std::memcmp(before.get(), &tunnel_tables, sizeof(TunnelTables)), 0) << size.first << "x" << size.second;
  }

  // A repeat call for the cached size touches nothing.
  tunnel_tables.depth[5] ^= 0xFF;
  // The byte is poked and the same size rebuilt; if the byte keeps its poked value, the cached
  // size made the call return without writing. The poke is undone afterwards.
  const uint8_t poked = tunnel_tables.depth[5];
  buildTunnelTables(40, 20);
  EXPECT_EQ(tunnel_tables.depth[5], poked);
  tunnel_tables.depth[5] ^= 0xFF;

  // Zero by zero is accepted and resets the cached size.
  buildTunnelTables(0, 0);
  EXPECT_EQ(tunnel_tables.cached_width, 0);
  EXPECT_EQ(tunnel_tables.cached_height, 0);
}

}  // namespace
