/*
 * Tests the terminal Screen. createScreen sizes the screen from the column and row counts and
 * writes a start-up paint to the given descriptor. destroyScreen writes a closing sequence.
 * composeScreen clears the screen surface and copies a frame into it. A failed paint must release
 * everything. Pipe captures the written bytes so the tests can compare them exactly.
 */
#include "engine/screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// Everything createScreen and destroyScreen write, caught in a pipe.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    EXPECT_EQ(pipe(fds), 0);
    // A non-blocking read end lets drain stop once the pipe is empty instead of waiting.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  std::string drain() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
  }
};

TEST(Screen, SizeAndOffsetsFollowTheTerminal) {
  struct Case {
    uint16_t columns, rows;
    uint64_t width;
    int32_t offset_x, offset_y;
  };
  // Width is capped at 200, with the spare columns split: 250 gives offset 25, 202 gives 1, and
  // 201 gives 0. Rows give offset_y 10 at 60 and 2 at 52. Height is 98 in every case.
  const Case cases[] = {
      {177, 49, 177, 0, 0},
      {250, 60, 200, 25, 10},
      {180, 50, 180, 0, 0},
      {202, 50, 200, 1, 0},
      {200, 50, 200, 0, 0},
      {201, 52, 200, 0, 2},
  };
  for (const Case& c : cases) {
    GeneralAllocator alloc;
    Pipe out;
    Result<Screen*> r = createScreen(alloc, c.columns, c.rows, out.fds[1]);
    ASSERT_TRUE(r.ok());
    Screen* s = r.value();
    EXPECT_EQ(s->width, c.width) << c.columns << "x" << c.rows;
    EXPECT_EQ(s->height, 98u);
    EXPECT_EQ(s->offset_x, c.offset_x) << c.columns << "x" << c.rows;
    EXPECT_EQ(s->offset_y, c.offset_y) << c.columns << "x" << c.rows;
    EXPECT_EQ(s->surface->width, c.width);
    EXPECT_EQ(s->background, (Rgb8{0, 0, 0}));
    destroyScreen(s, alloc);
    EXPECT_EQ(alloc.live(), 0u);
  }
}

TEST(Screen, StartUpPaintIsGreyThenBlackWithNoZeroBytes) {
  GeneralAllocator alloc;
  Pipe out;
  Result<Screen*> r = createScreen(alloc, 180, 50, out.fds[1]);
  ASSERT_TRUE(r.ok());
  const std::string paint = out.drain();
  // The start-up paint must contain no NUL byte.
  EXPECT_EQ(paint.find('\0'), std::string::npos);
  const std::string blank = std::string(180, ' ') + "\n";
  const std::string expected = "\x1b[H\x1b[38;2;32;32;32m\x1b[48;2;32;32;32m";
  // rfind from position 0 tests whether paint starts with expected.
  ASSERT_EQ(paint.rfind(expected, 0), 0u);
  std::string lines;
  // 49 lines of 180 spaces, each ending in a newline, follow the colour prefix.
  for (int i = 0; i < 49; ++i) lines += blank;
  EXPECT_EQ(paint.substr(expected.size(), lines.size()), lines);
  // The paint then resets attributes, hides the cursor and clears the screen on a black
  // background.
  EXPECT_EQ(paint.substr(expected.size() + lines.size()),
            "\x1b[0m\x1b[?25l\x1b[48;2;0;0;0m\x1b[2J\x1b[0m");
  destroyScreen(r.value(), alloc);
  // Destroying the screen shows the cursor again and writes nothing else.
  EXPECT_EQ(out.drain(), "\x1b[?25h");
}

TEST(Screen, ComposeClearsToBlackAndCopiesTheFrame) {
  GeneralAllocator alloc;
  Pipe out;
  Result<Screen*> r = createScreen(alloc, 177, 49, out.fds[1]);
  ASSERT_TRUE(r.ok());
  Screen& s = *r.value();
  Result<Surface*> f = createSurface(alloc, 177, 98, Rgb8{9, 8, 7});
  ASSERT_TRUE(f.ok());
  Surface& frame = *f.value();
  frame.glyphs[5] = 'A';
  frame.opacity[6] = 0;  // left transparent: the Screen's black shows
  s.surface->glyphs[6] = 'Z';  // stale from an earlier frame
  ASSERT_TRUE(composeScreen(s, frame).ok());
  EXPECT_EQ(s.surface->rgb[0], (Rgb8{9, 8, 7}));
  // Copied pixels are marked with opacity 1.
  EXPECT_EQ(s.surface->opacity[0], 1);
  EXPECT_EQ(s.surface->glyphs[5], uint32_t('A'));
  // Where the frame is transparent, the pixel is black, marked with opacity 255, and the stale
  // glyph is cleared to 0.
  EXPECT_EQ(s.surface->rgb[6], (Rgb8{0, 0, 0}));
  EXPECT_EQ(s.surface->opacity[6], 255);
  EXPECT_EQ(s.surface->glyphs[6], 0u);
  destroySurface(&frame, alloc);
  destroyScreen(&s, alloc);
  EXPECT_EQ(alloc.live(), 0u);
}

TEST(Screen, FailedPaintReleasesEverything) {
  GeneralAllocator alloc;
  const int read_only = open("/dev/null", O_RDONLY);  // every write to it fails
  Result<Screen*> r = createScreen(alloc, 177, 49, read_only);
  close(read_only);
  EXPECT_FALSE(r.ok());
  // The failed start-up paint must leave nothing allocated.
  EXPECT_EQ(alloc.live(), 0u);
}

}  // namespace
