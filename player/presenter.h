#pragma once
// Turns the Screen's Surface into terminal text: half blocks and glyphs in 24-bit colour, only for
// the text rows that changed since they were last sent, handed to the FrameWriter's thread.
#include <cstdint>

#include "engine/allocator.h"
#include "engine/color.h"
#include "engine/error.h"
#include "engine/screen.h"
#include "engine/surface.h"
#include "player/frame_writer.h"

// Running counts, for the benchmark and for checking that unchanged rows cost nothing.
struct PresenterStats {
  uint64_t frames = 0;           // encodeScreen calls
  uint64_t bytes = 0;            // bytes encoded over all frames
  uint64_t last_bytes = 0;       // bytes of the latest frame
  uint64_t rows_emitted = 0;
  uint64_t rows_skipped = 0;
  uint64_t colours_emitted = 0;  // colour sequences written
  uint64_t colours_elided = 0;   // colour sequences left out because the colour was known
};

struct Presenter {
  Allocator* allocator = nullptr;    // the one it was made with
  uint64_t width = 0;                // the Surface's width in cells
  uint64_t height = 0;               // the Surface's height in pixel rows
  Rgb8* prev_rgb = nullptr;          // owned; last encoded state of every pixel
  uint8_t* prev_opacity = nullptr;   // owned; zero at creation
  uint32_t* prev_glyphs = nullptr;   // owned; 21-bit glyphs, zero at creation
  uint8_t* output_buffer = nullptr;  // owned; one frame of text
  uint64_t output_capacity = 0;
  uint64_t output_length = 0;        // bytes of the latest frame
  FrameWriter* frame_writer = nullptr;  // owned; null when made for encoding only
  bool full_redraw = true;           // the next frame sends every row
  // A row counts as sent only once its bytes reached the terminal: rows of a frame that the
  // writer dropped are sent again, and a failed write makes the next frame a full redraw.
  uint64_t* row_frame = nullptr;     // owned; per text row, the hand-over that last carried it
  uint8_t* row_resend = nullptr;     // owned; per text row, send again even if unchanged
  uint64_t frames_handed = 0;
  // The terminal is owed a black clear of its whole screen (a resize leaves the margins as they
  // were): the next frame starts with it and sends every row. It stays owed until the frame that
  // carries it is written whole, so a terminal that reads nothing for a while still gets it, ahead
  // of the rows, once it reads again.
  bool clear_owed = false;
  uint64_t clear_frame = 0;          // the hand-over carrying the clear until it is written; 0 none
  bool after_cut = false;            // a frame was cut short: the next one starts with the cancel byte
  PresenterStats stats;
};

// Sized once from surface (the Screen's). With out_fd < 0 no writer thread is made and
// presentScreen only encodes (tests, benchmark). The writer keeps write_mark up to date when given.
Result<Presenter*> createPresenter(Allocator& allocator, const Surface& surface, int out_fd = 1,
                                   FrameWriteMark* write_mark = nullptr);
// Encodes the changed rows of the Screen's Surface at its offsets and hands them to the writer.
void presentScreen(Presenter& presenter, const Screen& screen);
// The encoding step alone: fills output_buffer, returns its length (0: nothing changed).
uint64_t encodeScreen(Presenter& presenter, const Screen& screen);
// Stops and joins the writer (an unwritten frame is dropped) and releases everything.
void destroyPresenter(Presenter* presenter);
