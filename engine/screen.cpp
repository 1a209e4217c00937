/*
 * Builds the Screen sized to the terminal and paints the terminal once at start-up; later, each
 * frame's Surface is composited into the Screen's own Surface. Output waits for the terminal, or
 * stops once the give_up flag turns non-zero. On any failure, createScreen releases what it made
 * through releaseParts. destroyScreen does the same before showing the cursor again.
 */
#include "engine/screen.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "engine/fd_write.h"

namespace {

Status put(int fd, const char* data, size_t n, const volatile sig_atomic_t* give_up) {
  // A negative descriptor means no output, which counts as success.
  if (fd < 0) return {};
  return give_up ? writeAllUnless(fd, data, n, *give_up) : writeAll(fd, data, n);
}

void writeIgnored(int fd, const char* text, const volatile sig_atomic_t* give_up = nullptr) {
  (void)put(fd, text, std::strlen(text), give_up);
}

void clearSurface(Surface& s, Rgb8 colour) {
  // Opacity 255 rather than 1 matters: compositing skips target pixels already at 1, so clearing
  // to 255 leaves every pixel open to the next composite.
  const uint64_t n = s.width * s.height;
  for (uint64_t i = 0; i < n; ++i) s.rgb[i] = colour;
  std::memset(s.opacity, 255, n);
  std::memset(s.glyphs, 0, n * sizeof(uint32_t));
}

void releaseParts(Screen* s, Allocator& allocator) {
  allocator.release(s->blank_line);
  destroySurface(s->surface, allocator);
  allocator.release(s->surfaces);
  allocator.destroy(s);
}

}  // namespace

Result<Screen*> createScreen(Allocator& allocator, uint16_t columns, uint16_t rows, int out_fd,
                             const volatile sig_atomic_t* give_up) {
  Screen* s = allocator.create<Screen>();
  if (!s) return Error::OutOfMemory;
  s->width = columns < screen_max_width ? columns : screen_max_width;
  s->height = screen_height;
  s->background = Rgb8{32, 32, 32};
  s->out_fd = out_fd;

  s->surfaces = allocator.allocArray<Surface*>(screen_surface_room);
  if (!s->surfaces) {
    releaseParts(s, allocator);
    return Error::OutOfMemory;
  }
  s->surface_capacity = screen_surface_room;

  Result<Surface*> surface = createSurface(allocator, s->width, s->height, s->background);
  if (!surface) {
    releaseParts(s, allocator);
    return surface.error();
  }
  s->surface = surface.value();

  // Room for width spaces, a line feed and a zero byte.
  s->blank_line = allocator.allocArray<char>(s->width + 2);
  if (!s->blank_line) {
    releaseParts(s, allocator);
    return Error::OutOfMemory;
  }
  std::memset(s->blank_line, ' ', s->width);
  s->blank_line[s->width] = '\n';
  s->blank_line[s->width + 1] = 0;

  // Start-up paint: a grey field the size of the picture. The zero byte ends the buffer for us;
  // it is not sent, since a terminal may show it.
  writeIgnored(out_fd, "\x1b[H", give_up);
  char colour[64];
  const Rgb8 bg = s->background;
  std::snprintf(colour, sizeof colour, "\x1b[38;2;%u;%u;%um", bg.r, bg.g, bg.b);
  writeIgnored(out_fd, colour, give_up);
  std::snprintf(colour, sizeof colour, "\x1b[48;2;%u;%u;%um", bg.r, bg.g, bg.b);
  writeIgnored(out_fd, colour, give_up);
  // height / 2 = 49 lines, one per text row; each line sends width + 1 bytes, leaving out the zero
  // byte.
  for (uint64_t r = 0; r < s->height / 2; ++r) {
    Status st = put(out_fd, s->blank_line, s->width + 1, give_up);
    // Only these writes and the reset below can fail the call; the colour and cursor sequences are
    // written with their outcome ignored.
    if (!st) {
      releaseParts(s, allocator);
      return st.error();
    }
  }
  if (Status st = put(out_fd, "\x1b[0m", 4, give_up); !st) {
    releaseParts(s, allocator);
    return st.error();
  }

  clearSurface(*s->surface, s->background);
  writeIgnored(out_fd, "\x1b[?25l", give_up);
  // Black from here on, so frames are cleared to black although the terminal was first painted
  // grey.
  s->background = Rgb8{0, 0, 0};
  // Example: 250 columns with width 200 give an offset of 25; 80 columns give width 80 and offset
  // 0.
  s->offset_x = (int32_t(columns) - int32_t(s->width)) / 2;
  // Rows beyond the picture's 49 text rows, made even by clearing the low bit: 60 rows give 10.
  // Fewer than 49 rows make it negative, so 40 rows give -10.
  s->offset_y = (int32_t(rows) - 49) & ~int32_t(1);
  writeIgnored(out_fd, "\x1b[48;2;0;0;0m\x1b[2J\x1b[0m", give_up);
  return s;
}

Status composeScreen(Screen& screen, Surface& frame) {
  // The list is refilled on each call, so only this frame is composited.
  screen.surface_count = 0;
  if (screen.surface_count + 1 > screen.surface_capacity) return Error::OutOfMemory;
  screen.surfaces[screen.surface_count++] = &frame;
  clearSurface(*screen.surface, screen.background);
  compositeSurfaces(screen.surfaces, screen.surface_count, *screen.surface);
  return {};
}

void destroyScreen(Screen* screen, Allocator& allocator) {
  // Without a Screen, the cursor sequence goes to standard output.
  int fd = 1;
  if (screen) {
    fd = screen->out_fd;
    releaseParts(screen, allocator);
  }
  writeIgnored(fd, "\x1b[?25h");
}
