#pragma once
// PNG bridges: built-in pictures into Surfaces, and pictures out to files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/allocator.h"
#include "engine/canvas.h"
#include "engine/error.h"
#include "engine/file_target.h"
#include "engine/surface.h"

// Decodes a PNG held in memory into a new Surface made with allocator: every pixel's RGB with
// opacity 1 (alpha ignored), no glyphs. InvalidPngData when the bytes do not decode.
Result<Surface*> loadPngSurface(Allocator& allocator, const uint8_t* png, size_t size);

// Why a save failed, for the caller to tell: the errno of the system call that failed, or
// LodePNG's code when encoding did. Both 0 for a picture of no pixels or too large to encode.
// step: what the target could not do, when the errno alone would not say.
struct PngFailure {
  int system_error = 0;
  unsigned encoder_error = 0;
  TargetStep step = TargetStep::none;
};

// The reason in words: the step, if any, then the system's text for the errno, or LodePNG's for
// its code.
std::string pngFailureText(const PngFailure& why);

// Where a picture is to be stored, made ready before any work goes into it (file_target.h).
using PngTarget = FileTarget;

// Makes target ready for path. PngEncodeFailed, with the reason in *why, when the picture could not
// be stored.
Status openPngTarget(const char* path, PngTarget& target, PngFailure* why = nullptr);
// The same for a name of the caller's own in the open folder dir_fd (openFileTargetIn).
Status openPngTargetIn(int dir_fd, const char* name, PngTarget& target, PngFailure* why = nullptr);

// Stores the PNG bytes in an opened target; it is used up either way.
Status storePngBytes(PngTarget& target, const uint8_t* png, size_t size, PngFailure* why = nullptr);
// openPngTarget, then storePngBytes.
Status storePngBytes(const char* path, const uint8_t* png, size_t size, PngFailure* why = nullptr);

// Encodes 8-bit RGB (channels 3) or RGBA (channels 4) pixels and stores them under path. Any
// failure is PngEncodeFailed, with the reason in *why.
Status writePngFile(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height,
                    int channels, PngFailure* why = nullptr);

// Encodes pixels, leaving the PNG bytes in *png (the C heap's: std::free them) or nullptr on failure.
Status encodePng(const uint8_t* pixels, uint32_t width, uint32_t height, int channels, uint8_t** png,
                 size_t* png_size, PngFailure* why = nullptr);

// Writes the Canvas's output Surface (as presentCanvas left it) enlarged scale times as an RGBA
// PNG into target. The allocator serves the enlarged pixel buffer (OutOfMemory, ENOMEM in *why,
// without it).
Status saveCanvasPng(Canvas& canvas, Allocator& allocator, PngTarget& target, uint64_t scale,
                     PngFailure* why = nullptr);
// The same into path, opened first.
Status saveCanvasPng(Canvas& canvas, Allocator& allocator, const char* path, uint64_t scale,
                     PngFailure* why = nullptr);
