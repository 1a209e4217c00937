#include "engine/surface.h"

#include <gtest/gtest.h>

TEST(Surface, CreateFillsEveryPixel) {
  GeneralAllocator alloc;
  Result<Surface*> r = createSurface(alloc, 3, 2, Rgb8{1, 2, 3});
  ASSERT_TRUE(r.ok());
  Surface* s = r.value();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s->rgb[i], (Rgb8{1, 2, 3}));
    EXPECT_EQ(s->opacity[i], 255);
    EXPECT_EQ(s->glyphs[i], 0u);
  }
  destroySurface(s, alloc);
  EXPECT_EQ(alloc.live(), 0u);
}
