/*
 * Bridges between PNG bytes and the engine's pictures, using LodePNG. Decoding copies a PNG's RGB
 * into a new Surface, and encoding produces PNG bytes on the C heap that are then stored through a
 * file target. Saving a Canvas opens the target first, then enlarges the Canvas's Surface by
 * nearest-neighbour into an RGBA buffer, then encodes and stores it. Every save failure except the
 * buffer allocation in saveCanvasPng comes back as PngEncodeFailed. The errno, LodePNG code or
 * target step goes into the caller's PngFailure, and pngFailureText turns it into words.
 */
#include "engine/png.h"

#include <cstdlib>
#include <cstring>
#include <lodepng.h>

namespace {

// The reason goes where the caller asked for it, if it did.
Status failed(PngFailure* why, int system_error, unsigned encoder_error = 0, TargetStep step = TargetStep::none) {
  if (why) *why = PngFailure{system_error, encoder_error, step};
  // Whatever the reason, the status is the same PngEncodeFailed; only *why tells an errno from an
  // encoder code from a size failure.
  return Error::PngEncodeFailed;
}

const char* reasonText(const PngFailure& why) {
  // The errno wins over an encoder code when both are set; with neither, the failure was an empty
  // picture or one too wide for 32-bit sizes (encodePng, saveCanvasPng).
  if (why.system_error != 0) return std::strerror(why.system_error);
  if (why.encoder_error != 0) return lodepng_error_text(why.encoder_error);
  return "the picture's size cannot be encoded";
}

}  // namespace

std::string pngFailureText(const PngFailure& why) {
  if (why.step == TargetStep::none) return reasonText(why);
  // A terminal step's text stands alone, with no reason after it; any other step is followed by ":
  // " and the reason.
  if (why.step == TargetStep::terminal) return targetStepText(why.step);
  return std::string(targetStepText(why.step)) + ": " + reasonText(why);
}

Result<Surface*> loadPngSurface(Allocator& allocator, const uint8_t* png, size_t size) {
  unsigned char* pixels = nullptr;
  unsigned w = 0, h = 0;
  // Always decoded to 8-bit RGBA, whatever the file's colour type, so each pixel takes 4 bytes;
  // alpha (p[3]) is never read below.
  unsigned code = lodepng_decode_memory(&pixels, &w, &h, png, size, LCT_RGBA, 8);
  if (code != 0) {
    // LodePNG's buffers come from the C heap, so std::free releases them on every path, including
    // a failed decode.
    std::free(pixels);
    return Error::InvalidPngData;
  }
  Result<Surface*> made = createSurface(allocator, w, h, Rgb8{0, 0, 0});
  if (!made) {
    std::free(pixels);
    return made.error();
  }
  Surface* s = made.value();
  // The pixel count in 64 bits keeps j * 4 from wrapping for large pictures.
  const uint64_t n = uint64_t(w) * h;
  for (uint64_t j = 0; j < n; ++j) {
    const unsigned char* p = pixels + j * 4;
    s->rgb[j] = Rgb8{p[0], p[1], p[2]};
    // Opacity 1 is opaque, the same mark a composite leaves on a pixel it painted.
    s->opacity[j] = 1;
  }
  std::free(pixels);
  return s;
}

// Clears *png and *png_size first, so a caller may std::free *png whatever the outcome, as
// writePngFile does.
Status encodePng(const uint8_t* pixels, uint32_t width, uint32_t height, int channels, uint8_t** png,
                 size_t* png_size, PngFailure* why) {
  *png = nullptr;
  *png_size = 0;
  // PNG has no empty pictures; the encoder would write one anyway.
  if (width == 0 || height == 0) return failed(why, 0);
  unsigned char* bytes = nullptr;
  size_t size = 0;
  // Channels 4 is encoded as RGBA; any other value is taken as 3-channel RGB.
  unsigned code = channels == 4 ? lodepng_encode32(&bytes, &size, pixels, width, height)
                                : lodepng_encode24(&bytes, &size, pixels, width, height);
  if (code != 0) {
    std::free(bytes);
    // The code is kept for reasonText; *png stays nullptr.
    return failed(why, 0, code);
  }
  *png = bytes;
  *png_size = size;
  return {};
}

Status openPngTarget(const char* path, PngTarget& target, PngFailure* why) {
  // openFileTarget returns an errno, 0 on success; the target's failed_step goes with it so the
  // text can name what could not be done.
  if (int err = openFileTarget(path, target)) return failed(why, err, 0, target.failed_step);
  return {};
}

Status openPngTargetIn(int dir_fd, const char* name, PngTarget& target, PngFailure* why) {
  if (int err = openFileTargetIn(dir_fd, name, target)) return failed(why, err, 0, target.failed_step);
  return {};
}

Status storePngBytes(PngTarget& target, const uint8_t* png, size_t size, PngFailure* why) {
  // A storing failure carries no step, only the errno.
  if (int err = storeFileBytes(target, png, size)) return failed(why, err);
  return {};
}

Status storePngBytes(const char* path, const uint8_t* png, size_t size, PngFailure* why) {
  PngTarget target;
  Status st = openPngTarget(path, target, why);
  // Nothing is stored when the target could not be opened.
  return st ? storePngBytes(target, png, size, why) : st;
}

Status writePngFile(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height,
                    int channels, PngFailure* why) {
  uint8_t* png = nullptr;
  size_t png_size = 0;
  Status st = encodePng(pixels, width, height, channels, &png, &png_size, why);
  // Stores only when encoding succeeded; otherwise png is nullptr and freeing it does nothing.
  if (st) st = storePngBytes(path, png, png_size, why);
  std::free(png);
  return st;
}

Status saveCanvasPng(Canvas& canvas, Allocator& allocator, const char* path, uint64_t scale,
                     PngFailure* why) {
  PngTarget target;
  Status st = openPngTarget(path, target, why);
  // The target is opened before the costly enlarging and encoding, so an unusable path fails
  // early.
  return st ? saveCanvasPng(canvas, allocator, target, scale, why) : st;
}

Status saveCanvasPng(Canvas& canvas, Allocator& allocator, PngTarget& target, uint64_t scale,
                     PngFailure* why) {
  const uint64_t w = canvas.width, h = canvas.height, s = scale;
  uint64_t out_w = 0, out_h = 0, bytes = 0;
  uint8_t* buffer = nullptr;
  // Each product is checked for overflow, and the buffer is allocated only for a non-empty
  // picture. Example: 320 x 180 at scale 3 gives 960 x 540 and 960 * 540 * 4 = 2,073,600 bytes.
  // Scale 0 leaves bytes at 0 and buffer null; the loops then run no rows, and encodePng's size
  // check fails.
  if (__builtin_mul_overflow(s, w, &out_w) || __builtin_mul_overflow(s, h, &out_h) ||
      __builtin_mul_overflow(out_w, out_h, &bytes) || __builtin_mul_overflow(bytes, uint64_t(4), &bytes) ||
      (bytes != 0 && !(buffer = allocator.allocArray<uint8_t>(bytes)))) {
    // Reported as OutOfMemory rather than PngEncodeFailed, with ENOMEM and no step.
    if (why) *why = PngFailure{ENOMEM, 0};
    return Error::OutOfMemory;
  }
  const Surface& src = *canvas.surface;
  uint8_t* p = buffer;
  for (uint64_t y = 0; y < out_h; ++y) {
    // Nearest-neighbour enlargement: output row y reads source row y / s and column x reads x / s,
    // so at scale 3 output columns 0 to 2 all repeat source column 0. Source rows are taken as
    // canvas.width pixels long.
    const Rgb8* row = src.rgb + (y / s) * w;
    for (uint64_t x = 0; x < out_w; ++x) {
      const Rgb8 c = row[x / s];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      // Alpha is always fully opaque.
      p[3] = 255;
      p += 4;
    }
  }
  // The encoder takes 32-bit sizes; anything wider cannot be written.
  uint8_t* png = nullptr;
  size_t png_size = 0;
  // Preset to the size failure, which stands when either side exceeds 32 bits and encodePng is
  // never called.
  Status st = failed(why, 0);
  if (out_w <= UINT32_MAX && out_h <= UINT32_MAX)
    st = encodePng(buffer, uint32_t(out_w), uint32_t(out_h), 4, &png, &png_size, why);
  // The enlarged pixels are released before the bytes are stored, so only the PNG is held while
  // writing.
  allocator.release(buffer);
  if (st) st = storePngBytes(target, png, png_size, why);
  std::free(png);
  return st;
}
