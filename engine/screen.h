#pragma once
// The live player's picture of the terminal: a Surface of at most 200 x 98 pixels (49 text rows)
// centred in the terminal, into which each frame's Surfaces are composited.
#include <csignal>
#include <cstdint>

#include "engine/allocator.h"
#include "engine/color.h"
#include "engine/error.h"
#include "engine/surface.h"

constexpr uint64_t screen_max_width = 200;
constexpr uint64_t screen_height = 98;  // pixel rows, two per text row
constexpr uint64_t screen_surface_room = 8;

struct Screen {
  uint64_t width = 0;             // min(terminal columns, 200)
  uint64_t height = screen_height;
  Surface* surface = nullptr;     // owned; width x 98, what the presenter shows
  Surface** surfaces = nullptr;   // owned storage; the Surfaces composited this frame
  uint64_t surface_count = 0;
  uint64_t surface_capacity = 0;
  char* blank_line = nullptr;     // owned; width spaces, a line feed and a zero byte
  int32_t offset_x = 0;           // terminal columns left of the picture
  int32_t offset_y = 0;           // pixel rows above the picture (even); it starts at row offset_y / 2 + 1
  Rgb8 background{32, 32, 32};    // clear colour of surface: grey while painting, black afterwards
  int out_fd = 1;                 // where the start-up paint and the cursor sequences go; none when < 0
};

// Builds the Screen for a terminal of columns x rows cells and paints the terminal once (grey, then
// black, cursor hidden). out_fd is the terminal in the player; tests pass a pipe. The paint waits
// as long as the terminal needs, unless give_up is given and becomes non-zero (a quit): then the
// Screen is not made (SystemResources).
Result<Screen*> createScreen(Allocator& allocator, uint16_t columns, uint16_t rows, int out_fd = 1,
                             const volatile sig_atomic_t* give_up = nullptr);
// Clears the Screen's Surface to the background and composites frame into it.
Status composeScreen(Screen& screen, Surface& frame);
// Releases everything and shows the cursor again; a null screen only shows the cursor.
void destroyScreen(Screen* screen, Allocator& allocator);
