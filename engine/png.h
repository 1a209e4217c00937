#pragma once
// PNG bridges: built-in pictures into Surfaces, and pictures out to files.
#include <cstddef>
#include <cstdint>

#include "engine/allocator.h"
#include "engine/canvas.h"
#include "engine/error.h"
#include "engine/surface.h"

// Decodes a PNG held in memory into a new Surface made with allocator: every pixel's RGB with
// opacity 1 (alpha ignored), no glyphs. InvalidPngData when the bytes do not decode.
Result<Surface*> loadPngSurface(Allocator& allocator, const uint8_t* png, size_t size);

// Why a save failed, for the caller to tell: the errno of the system call that failed, or
// LodePNG's code when encoding did. Both 0 for a picture of no pixels or too large to encode.
struct PngFailure {
  int system_error = 0;
  unsigned encoder_error = 0;
};

// The reason in words: the system's text for the errno, LodePNG's for its code.
const char* pngFailureText(const PngFailure& why);

// Writes the Canvas's output Surface (as presentCanvas left it) enlarged scale times as an RGBA
// PNG. The allocator serves the enlarged pixel buffer (OutOfMemory, ENOMEM in *why, without it).
Status saveCanvasPng(Canvas& canvas, Allocator& allocator, const char* path, uint64_t scale,
                     PngFailure* why = nullptr);

// Whether a picture could be stored under path, before any work goes into it: the folder it
// would go in (past any links) is a folder that can be written and searched, and path names no
// folder. A device or a pipe is found out only when written. PngEncodeFailed, with the reason in
// *why, when not.
Status checkPngTarget(const char* path, PngFailure* why = nullptr);

// Encodes 8-bit RGB (channels 3) or RGBA (channels 4) pixels and stores them under path. A regular
// file or a new path is stored whole: the bytes go to a temporary file made beside it under a
// fresh name (see temp_files.h), which is renamed over it only once every byte is written, so a
// failure leaves it as it was. A replaced file keeps its permission bits; a new one gets 0666 less
// the umask. A symbolic link is followed and its target stored that way. Anything else (a device,
// a pipe) is written directly and never replaced. Any failure is PngEncodeFailed, with the reason
// in *why.
Status writePngFile(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height,
                    int channels, PngFailure* why = nullptr);

// The two halves of writePngFile, for callers that encode on one thread and store on another.
// encodePng leaves the PNG bytes in *png (the C heap's: std::free them) or nullptr on failure.
Status encodePng(const uint8_t* pixels, uint32_t width, uint32_t height, int channels, uint8_t** png,
                 size_t* png_size, PngFailure* why = nullptr);
Status storePngBytes(const char* path, const uint8_t* png, size_t size, PngFailure* why = nullptr);
