#include "engine/png.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <lodepng.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/fd_write.h"

namespace {

constexpr char temp_suffix[] = ".part";

// Room for any path the kernel accepts plus the suffix.
constexpr size_t temp_path_room = 4096 + sizeof(temp_suffix);

bool replaceFile(const char* path, size_t len, const uint8_t* data, size_t size) {
  if (len == 0 || len + sizeof(temp_suffix) > temp_path_room) return false;
  char temp[temp_path_room];
  std::memcpy(temp, path, len);
  std::memcpy(temp + len, temp_suffix, sizeof(temp_suffix));

  int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = writeAll(fd, data, size).ok();
  // A full disk or a failing device can show up only when the file is closed.
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temp, path) == 0;
  if (!ok) unlink(temp);
  return ok;
}

// A device or a pipe takes the bytes as they come: renaming a file over it would replace the node.
bool writeInto(const char* path, const uint8_t* data, size_t size) {
  int fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  bool ok = writeAll(fd, data, size).ok();
  ok = (close(fd) == 0) && ok;
  return ok;
}

// Follows path's chain of symbolic links into out: the file the bytes belong to, which may not
// exist yet. False for a loop or a path too long.
bool followLinks(const char* path, char* out) {
  size_t len = std::strlen(path);
  if (len == 0 || len >= temp_path_room) return false;
  std::memcpy(out, path, len + 1);
  for (int hops = 0; hops < 40; ++hops) {
    char link[temp_path_room];
    ssize_t n = readlink(out, link, sizeof link - 1);
    if (n < 0) return errno == EINVAL || errno == ENOENT;  // not a link, or nothing there yet
    link[n] = 0;
    // A relative target is read from the link's own folder.
    const char* slash = link[0] == '/' ? nullptr : std::strrchr(out, '/');
    size_t dir = slash ? size_t(slash - out) + 1 : 0;
    if (dir + size_t(n) >= temp_path_room) return false;
    std::memcpy(out + dir, link, size_t(n) + 1);
  }
  return false;
}

// Regular files (and new paths) are replaced whole; a link's target is, and the link stays.
bool storeFile(const char* path, const uint8_t* data, size_t size) {
  char target[temp_path_room];
  if (!followLinks(path, target)) return false;
  struct stat st {};
  if (lstat(target, &st) != 0) {
    if (errno != ENOENT) return false;
  } else if (!S_ISREG(st.st_mode)) {
    return writeInto(target, data, size);
  }
  return replaceFile(target, std::strlen(target), data, size);
}

}  // namespace

Result<Surface*> loadPngSurface(Allocator& allocator, const uint8_t* png, size_t size) {
  unsigned char* pixels = nullptr;
  unsigned w = 0, h = 0;
  unsigned code = lodepng_decode_memory(&pixels, &w, &h, png, size, LCT_RGBA, 8);
  if (code != 0) {
    std::free(pixels);
    return Error::InvalidPngData;
  }
  Result<Surface*> made = createSurface(allocator, w, h, Rgb8{0, 0, 0});
  if (!made) {
    std::free(pixels);
    return made.error();
  }
  Surface* s = made.value();
  const uint64_t n = uint64_t(w) * h;
  for (uint64_t j = 0; j < n; ++j) {
    const unsigned char* p = pixels + j * 4;
    s->rgb[j] = Rgb8{p[0], p[1], p[2]};
    s->opacity[j] = 1;
  }
  std::free(pixels);
  return s;
}

Status encodePng(const uint8_t* pixels, uint32_t width, uint32_t height, int channels, uint8_t** png,
                 size_t* png_size) {
  *png = nullptr;
  *png_size = 0;
  // PNG has no empty pictures; the encoder would write one anyway.
  if (width == 0 || height == 0) return Error::PngEncodeFailed;
  unsigned char* bytes = nullptr;
  size_t size = 0;
  unsigned code = channels == 4 ? lodepng_encode32(&bytes, &size, pixels, width, height)
                                : lodepng_encode24(&bytes, &size, pixels, width, height);
  if (code != 0) {
    std::free(bytes);
    return Error::PngEncodeFailed;
  }
  *png = bytes;
  *png_size = size;
  return {};
}

Status storePngBytes(const char* path, const uint8_t* png, size_t size) {
  if (!storeFile(path, png, size)) return Error::PngEncodeFailed;
  return {};
}

Status writePngFile(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height,
                    int channels) {
  uint8_t* png = nullptr;
  size_t png_size = 0;
  Status st = encodePng(pixels, width, height, channels, &png, &png_size);
  if (st) st = storePngBytes(path, png, png_size);
  std::free(png);
  return st;
}

Status saveCanvasPng(Canvas& canvas, Allocator& allocator, const char* path, uint64_t scale) {
  const uint64_t w = canvas.width, h = canvas.height, s = scale;
  uint64_t out_w = 0, out_h = 0, bytes = 0;
  if (__builtin_mul_overflow(s, w, &out_w) || __builtin_mul_overflow(s, h, &out_h) ||
      __builtin_mul_overflow(out_w, out_h, &bytes) || __builtin_mul_overflow(bytes, uint64_t(4), &bytes))
    return Error::OutOfMemory;
  uint8_t* buffer = nullptr;
  if (bytes != 0) {
    buffer = allocator.allocArray<uint8_t>(bytes);
    if (!buffer) return Error::OutOfMemory;
  }
  const Surface& src = *canvas.surface;
  uint8_t* p = buffer;
  for (uint64_t y = 0; y < out_h; ++y) {
    const Rgb8* row = src.rgb + (y / s) * w;
    for (uint64_t x = 0; x < out_w; ++x) {
      const Rgb8 c = row[x / s];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
      p += 4;
    }
  }
  // The encoder takes 32-bit sizes; anything wider cannot be written.
  Status st = Error::PngEncodeFailed;
  if (out_w <= UINT32_MAX && out_h <= UINT32_MAX)
    st = writePngFile(path, buffer, uint32_t(out_w), uint32_t(out_h), 4);
  allocator.release(buffer);
  return st;
}
