#pragma once
// Runs that never touch the terminal or the sound device: screenshot, frame export, test cards.
#include <cstdint>
#include <string_view>

#include "engine/allocator.h"
#include "engine/error.h"
#include "engine/png.h"
#include "engine/surface.h"
#include "player/sequencer.h"

// Exports and the benchmark draw a 177 x 98 canvas; each of its 177 x 49 cells becomes 10 x 20
// pixels of a 1770 x 980 RGB frame.
constexpr uint32_t export_width = 177;
constexpr uint32_t export_height = 98;
constexpr uint32_t export_cell_width = 10;
constexpr uint32_t export_cell_height = 20;
constexpr uint32_t export_frame_width = export_width * export_cell_width;
constexpr uint32_t export_frame_height = export_height / 2 * export_cell_height;

enum class TestCard : uint8_t { font, meta, fonts };

Status runShot(Allocator& allocator, Demo& demo, uint32_t frames, const char* path, float start_seconds,
               int32_t width, int32_t height);
// From start_beat on; its closing hint gives makevideo.sh that beat, so the music lines up.
Status runExport(Allocator& allocator, Demo& demo, float start_beat, uint32_t frame_limit);
Status writeTestCard(Allocator& allocator, TestCard kind, const char* path);
// Frame i of an offline run from start_seconds: the fixed clock stepped to it and the frame step
// run into canvas. Its beat, or the error that kept it from being drawn (it must not be saved).
Result<float> offlineFrame(Demo& demo, Canvas& canvas, uint32_t i, float start_seconds);
// The screen an export rasterizes: canvas's picture composited onto screen, a Surface of the same
// size, then the overlay hook at the clock's time.
void composeExportScreen(Demo& demo, const Canvas& canvas, Surface& screen);
// A 177 x 98 Surface into the 1770 x 980 RGB frame, each cell as 10 x 20 pixels.
void rasterizeCells(const Surface& surface, uint8_t* rgb_frame);
void printSaved(const char* path);
// "cannot write <path>: <reason>", ahead of the error's name that main prints.
void printSaveFailure(const char* path, const PngFailure& why);
