/*
 * Tests surfaces and compositing. createSurface must fill every pixel and reject sizes whose pixel
 * count or memory does not fit. It must undo each partial allocation when a later one fails.
 * compositeSurfaces draws a list into a target: higher z lies in front, and at equal z the earlier
 * entry wins. Source opacity 0 skips a pixel, target pixels already at opacity 1 are kept, and
 * painted pixels get opacity 1. Offsets clip without wrapping, glyphs keep 21 bits, and a list
 * beyond 2048 entries is ignored. Layer builds Surfaces over vectors, so the composite tests need
 * no allocator.
 */
#include "engine/surface.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "tests/support/failing_allocator.h"

namespace {

TEST(Surface, CreateFillsEveryPixel) {
  GeneralAllocator alloc;
  Result<Surface*> r = createSurface(alloc, 3, 2, Rgb8{1, 2, 3});
  ASSERT_TRUE(r.ok());
  Surface* s = r.value();
  EXPECT_EQ(s->width, 3u);
  EXPECT_EQ(s->height, 2u);
  EXPECT_EQ(s->x, 0);
  EXPECT_EQ(s->y, 0);
  EXPECT_EQ(s->z, 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s->rgb[i], (Rgb8{1, 2, 3}));
    EXPECT_EQ(s->opacity[i], 255);
    EXPECT_EQ(s->glyphs[i], 0u);
  }
  destroySurface(s, alloc);
  EXPECT_EQ(alloc.live(), 0u);
}

TEST(Surface, SizeBeyondTheAddressRangeIsOutOfMemory) {
  GeneralAllocator alloc;
  // 2^32 x 2^32 and ~0 x 2 overflow a 64-bit pixel count; 2^62 x 1 fits as a count but not as
  // memory.
  const uint64_t sizes[][2] = {{uint64_t(1) << 32, uint64_t(1) << 32}, {~uint64_t(0), 2}, {uint64_t(1) << 62, 1}};
  for (const auto& s : sizes) {
    Result<Surface*> r = createSurface(alloc, s[0], s[1], Rgb8{});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), Error::OutOfMemory);
  }
  EXPECT_EQ(alloc.live(), 0u);
}

// A Surface over vectors: composite tests need many of them and no allocator.
struct Layer {
  std::vector<Rgb8> rgb;
  std::vector<uint8_t> opacity;
  std::vector<uint32_t> glyphs;
  Surface s;
  // s points into this Layer's own vectors. A copied Layer would still point at the original's
  // storage, and a moved one could too.
  Layer(uint64_t w, uint64_t h, Rgb8 c, uint8_t op = 255, int32_t x = 0, int32_t y = 0, int32_t z = 0)
      : rgb(w * h, c), opacity(w * h, op), glyphs(w * h, 0) {
    s.rgb = rgb.data();
    s.opacity = opacity.data();
    s.glyphs = glyphs.data();
    s.width = w;
    s.height = h;
    s.x = x;
    s.y = y;
    s.z = z;
  }
  // Pixels are stored row by row, so (x, y) is at y * width + x.
  Rgb8 at(uint64_t x, uint64_t y) const { return rgb[y * s.width + x]; }
  uint8_t opAt(uint64_t x, uint64_t y) const { return opacity[y * s.width + x]; }
};

const Rgb8 black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};

// The list keeps the order given, which decides ties between equal z.
void composite(std::vector<Layer*> layers, Layer& target) {
  std::vector<Surface*> list;
  for (Layer* l : layers) list.push_back(&l->s);
  compositeSurfaces(list.data(), list.size(), target.s);
}

TEST(Composite, CountZeroLeavesTargetAlone) {
  Layer target(2, 2, black);
  Layer a(2, 2, red);
  Surface* list[] = {&a.s};
  // A count of 0 draws nothing, even with a non-empty list.
  compositeSurfaces(list, 0, target.s);
  EXPECT_EQ(target.at(0, 0), black);
  EXPECT_EQ(target.opAt(0, 0), 255);
}

TEST(Composite, HigherZInFrontInEitherOrder) {
  // a covers columns 0..2, b columns 1..3 of a 4x1 target; both opaque in the overlap.
  for (bool a_first : {true, false}) {
    Layer target(4, 1, black);
    Layer a(3, 1, red, 255, 0, 0, 5);
    Layer b(3, 1, green, 255, 1, 0, 2);
    a.glyphs[1] = 'A';
    b.glyphs[0] = 'B';
    composite(a_first ? std::vector<Layer*>{&a, &b} : std::vector<Layer*>{&b, &a}, target);
    EXPECT_EQ(target.at(0, 0), red);
    EXPECT_EQ(target.at(1, 0), red);  // overlap: z 5 wins
    // The glyph comes from the same surface as the winning colour.
    EXPECT_EQ(target.glyphs[1], uint32_t('A'));
    EXPECT_EQ(target.at(2, 0), red);
    EXPECT_EQ(target.at(3, 0), green);
    // Every painted pixel is marked with opacity 1, whichever surface painted it.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.opAt(x, 0), 1);
  }
}

TEST(Composite, BackSurfaceShowsWhereFrontIsTransparent) {
  Layer target(2, 1, black);
  Layer front(2, 1, red, 255, 0, 0, 9);
  Layer back(2, 1, green, 255, 0, 0, -9);
  front.opacity[1] = 0;
  // back is listed first but lies behind by z, so it shows only through front's transparent pixel.
  composite({&back, &front}, target);
  EXPECT_EQ(target.at(0, 0), red);
  EXPECT_EQ(target.at(1, 0), green);
}

TEST(Composite, EqualZEarlierInSequenceWins) {
  Layer target(2, 1, black);
  Layer a(2, 1, red, 255, 0, 0, 3), b(2, 1, green, 255, 0, 0, 3), c(2, 1, blue, 255, 0, 0, 1);
  composite({&c, &a, &b}, target);  // mixed z forces the sort, which must keep a before b
  EXPECT_EQ(target.at(0, 0), red);
  Layer target2(2, 1, black);
  // With the same z either way round, whichever comes first in the list wins.
  composite({&b, &a}, target2);
  EXPECT_EQ(target2.at(0, 0), green);
}

TEST(Composite, SourceOpacityOnePaintsZeroDoesNot) {
  Layer target(3, 1, black);
  Layer s(3, 1, red);
  // Opacity 1 paints just as 255 does.
  s.opacity = {1, 0, 255};
  s.glyphs = {'a', 'b', 'c'};
  composite({&s}, target);
  EXPECT_EQ(target.at(0, 0), red);
  EXPECT_EQ(target.glyphs[0], uint32_t('a'));
  EXPECT_EQ(target.at(1, 0), black);
  EXPECT_EQ(target.opAt(1, 0), 255);
  // A skipped pixel leaves the target untouched: opacity 255 and glyph 0.
  EXPECT_EQ(target.glyphs[1], 0u);
  EXPECT_EQ(target.at(2, 0), red);
}

TEST(Composite, TargetPixelAlreadyPaintedIsKept) {
  Layer target(2, 1, black);
  // Opacity 1 marks this target pixel as already painted.
  target.opacity[0] = 1;
  target.glyphs[0] = 'k';
  Layer s(2, 1, red);
  composite({&s}, target);
  EXPECT_EQ(target.at(0, 0), black);
  EXPECT_EQ(target.glyphs[0], uint32_t('k'));
  EXPECT_EQ(target.at(1, 0), red);
}

TEST(Composite, OffsetsAreClippedNeverWrapped) {
  struct Case {
    int32_t x, y;
    uint64_t w, h;
  };
  // Source pixel (sx, sy) carries the glyph 1 + sx + 10 * sy so every landing spot is traceable.
  const Case cases[] = {{-4, 0, 4, 2}, {0, -2, 4, 2}, {-3, 0, 5, 2}, {0, -1, 2, 3},
                        {2, 1, 5, 4},  {-1, -1, 6, 6}, {4, 0, 2, 2}, {0, 3, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    Layer target(4, 3, black);
    Layer s(c.w, c.h, red, 255, c.x, c.y);
    for (uint64_t sy = 0; sy < c.h; ++sy)
      for (uint64_t sx = 0; sx < c.w; ++sx) s.glyphs[sy * c.w + sx] = uint32_t(1 + sx + 10 * sy);
    composite({&s}, target);
    for (int64_t ty = 0; ty < 3; ++ty) {
      for (int64_t tx = 0; tx < 4; ++tx) {
        // Each target pixel maps back to source (tx - x, ty - y): for the case at offset (2, 1),
        // target (3, 2) reads source (1, 1), whose glyph is 12.
        int64_t sx = tx - c.x, sy = ty - c.y;
        bool covered = sx >= 0 && sy >= 0 && sx < int64_t(c.w) && sy < int64_t(c.h);
        uint64_t i = uint64_t(ty * 4 + tx);
        EXPECT_EQ(target.rgb[i], covered ? red : black) << tx << "," << ty;
        EXPECT_EQ(target.glyphs[i], covered ? uint32_t(1 + sx + 10 * sy) : 0u) << tx << "," << ty;
      }
    }
  }
}

TEST(Composite, GlyphKeepsTwentyOneBits) {
  Layer target(3, 1, black);
  Layer s(3, 1, red);
  // Only the low 21 bits survive: 0xFFE00041 becomes 0x41, and bit 21 is dropped from the third.
  s.glyphs = {0x1FFFFF, 0xFFE00041, 0x10FFFF | (1u << 21)};
  composite({&s}, target);
  EXPECT_EQ(target.glyphs[0], 0x1FFFFFu);
  EXPECT_EQ(target.glyphs[1], 0x41u);
  EXPECT_EQ(target.glyphs[2], 0x10FFFFu);
}

TEST(Composite, SurfacesBeyondTheLimitAreIgnored) {
  for (uint64_t count : {uint64_t(2048), uint64_t(2049)}) {
    SCOPED_TRACE(count);
    // A deque keeps each Layer at a fixed address as more are added, so the Surface pointers in
    // list stay valid.
    std::deque<Layer> layers;
    std::vector<Surface*> list;
    for (uint64_t i = 0; i < count; ++i) {
      // All transparent except the last, which is opaque and in front of everything.
      bool last = i + 1 == count;
      layers.emplace_back(1, 1, green, last ? 255 : 0, 0, 0, last ? 100 : int32_t(i % 7));
      list.push_back(&layers.back().s);
    }
    Layer target(1, 1, black);
    compositeSurfaces(list.data(), count, target.s);
    // With 2049 entries the opaque surface is the 2049th, and the target stays black.
    EXPECT_EQ(target.at(0, 0), count == 2048 ? green : black);
  }
}

}  // namespace

TEST(SurfaceConstruction, EachFailedAllocationIsUndone) {
  FailingAllocator alloc;
  // The first lambda builds a surface with the allocator it is given; the second destroys a
  // surface that was built.
  const int steps = failEachAllocation(
      alloc, [](Allocator& a) { return createSurface(a, 9, 4, Rgb8{1, 2, 3}); },
      [&](Surface* s) { destroySurface(s, alloc); });
  EXPECT_EQ(steps, 4);  // record, colours, opacities, glyphs
  // After every failed step and every cleanup, the wrapped allocator has nothing live.
  EXPECT_EQ(alloc.inner.live(), 0u);
}
