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
#include "engine/temp_files.h"

namespace {

// Room for any path the kernel accepts.
constexpr size_t path_room = 4096;

// Writes all of data to fd: 0, or the errno of the write that failed.
int writeBytes(int fd, const uint8_t* data, size_t size) {
  errno = 0;
  if (writeAll(fd, data, size)) return 0;
  // A write that stored nothing leaves no errno of its own.
  return errno != 0 && errno != EINTR ? errno : EIO;
}

// The bytes go to a new temporary beside name, renamed over it once all are written, so a failure
// leaves name as it was. An existing file's permission bits stay; a new one gets 0666 less the
// umask. old is name's status, or nullptr when nothing is there yet.
int replaceFile(int dir_fd, const char* name, const struct stat* old, const uint8_t* data, size_t size) {
  // Never wider than the file it replaces, not even before the bits are set.
  const mode_t want = old ? old->st_mode & 07777 : 0666;
  TempFile temp;
  if (int err = createTempFile(dir_fd, name, want & 0777, temp)) return err;
  int err = 0;
  struct stat made {};
  if (old && fstat(temp.fd, &made) != 0)
    err = errno;
  else if (old && (made.st_mode & 07777) != want && fchmod(temp.fd, want) != 0)
    err = errno;
  if (err == 0) err = writeBytes(temp.fd, data, size);
  if (err != 0) {
    discardTempFile(temp);
    return err;
  }
  return commitTempFile(temp, name);
}

// A device or a pipe takes the bytes as they come: renaming a file over it would replace the node.
int writeInto(int dir_fd, const char* name, const uint8_t* data, size_t size) {
  const int fd = openat(dir_fd, name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return errno;
  int err = writeBytes(fd, data, size);
  if (close(fd) != 0 && err == 0) err = errno;
  return err;
}

// Follows path's chain of symbolic links into out: the file the bytes belong to, which may not
// exist yet. 0, or the errno that stops it (ELOOP for a loop, ENAMETOOLONG for a path too long).
int followLinks(const char* path, char* out) {
  const size_t len = std::strlen(path);
  if (len == 0) return ENOENT;
  if (len >= path_room) return ENAMETOOLONG;
  std::memcpy(out, path, len + 1);
  for (int hops = 0; hops < 40; ++hops) {
    char link[path_room];
    const ssize_t n = readlink(out, link, sizeof link - 1);
    if (n < 0) return errno == EINVAL || errno == ENOENT ? 0 : errno;  // not a link, or nothing there yet
    link[n] = 0;
    // A relative target is read from the link's own folder.
    const char* slash = link[0] == '/' ? nullptr : std::strrchr(out, '/');
    const size_t dir = slash ? size_t(slash - out) + 1 : 0;
    if (dir + size_t(n) >= path_room) return ENAMETOOLONG;
    std::memcpy(out + dir, link, size_t(n) + 1);
  }
  return ELOOP;
}

// The file a path's bytes go to: its folder, open for the *at calls, and its name in there.
struct Destination {
  int dir_fd = -1;             // owned
  const char* name = nullptr;  // into the caller's buffer
  ~Destination() {
    if (dir_fd >= 0) close(dir_fd);
  }
};

// Follows path's links into target, and opens the folder the last one points into.
int findDestination(const char* path, char* target, Destination& dest) {
  if (int err = followLinks(path, target)) return err;
  char* slash = std::strrchr(target, '/');
  const char* dir = ".";
  dest.name = target;
  if (slash) {
    dest.name = slash + 1;
    // The root folder keeps its slash; any other folder's path ends before it.
    dir = target;
    *slash = 0;
    if (slash == target) dir = "/";
  }
  // "folder/" names no file in the folder.
  if (*dest.name == 0) return EISDIR;
  dest.dir_fd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return dest.dir_fd < 0 ? errno : 0;
}

// Regular files (and new paths) are replaced whole; a link's target is, and the link stays.
int storeFile(const char* path, const uint8_t* data, size_t size) {
  char target[path_room];
  Destination dest;
  if (int err = findDestination(path, target, dest)) return err;
  struct stat st {};
  if (fstatat(dest.dir_fd, dest.name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? replaceFile(dest.dir_fd, dest.name, nullptr, data, size) : errno;
  if (S_ISREG(st.st_mode)) return replaceFile(dest.dir_fd, dest.name, &st, data, size);
  return writeInto(dest.dir_fd, dest.name, data, size);
}

// The reason goes where the caller asked for it, if it did.
Status failed(PngFailure* why, int system_error, unsigned encoder_error = 0) {
  if (why) *why = PngFailure{system_error, encoder_error};
  return Error::PngEncodeFailed;
}

}  // namespace

const char* pngFailureText(const PngFailure& why) {
  if (why.system_error != 0) return std::strerror(why.system_error);
  if (why.encoder_error != 0) return lodepng_error_text(why.encoder_error);
  return "the picture's size cannot be encoded";
}

Status checkPngTarget(const char* path, PngFailure* why) {
  char target[path_room];
  Destination dest;
  if (int err = findDestination(path, target, dest)) return failed(why, err);
  struct stat st {};
  if (fstatat(dest.dir_fd, dest.name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return failed(why, EISDIR);
    // A device or a pipe is written in place: its folder's permissions do not matter.
    if (!S_ISREG(st.st_mode)) return {};
  } else if (errno != ENOENT) {
    return failed(why, errno);
  }
  // The temporary file is made in the folder and renamed there.
  if (faccessat(dest.dir_fd, ".", W_OK | X_OK, AT_EACCESS) != 0) return failed(why, errno);
  return {};
}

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
                 size_t* png_size, PngFailure* why) {
  *png = nullptr;
  *png_size = 0;
  // PNG has no empty pictures; the encoder would write one anyway.
  if (width == 0 || height == 0) return failed(why, 0);
  unsigned char* bytes = nullptr;
  size_t size = 0;
  unsigned code = channels == 4 ? lodepng_encode32(&bytes, &size, pixels, width, height)
                                : lodepng_encode24(&bytes, &size, pixels, width, height);
  if (code != 0) {
    std::free(bytes);
    return failed(why, 0, code);
  }
  *png = bytes;
  *png_size = size;
  return {};
}

Status storePngBytes(const char* path, const uint8_t* png, size_t size, PngFailure* why) {
  if (int err = storeFile(path, png, size)) return failed(why, err);
  return {};
}

Status writePngFile(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height,
                    int channels, PngFailure* why) {
  uint8_t* png = nullptr;
  size_t png_size = 0;
  Status st = encodePng(pixels, width, height, channels, &png, &png_size, why);
  if (st) st = storePngBytes(path, png, png_size, why);
  std::free(png);
  return st;
}

Status saveCanvasPng(Canvas& canvas, Allocator& allocator, const char* path, uint64_t scale,
                     PngFailure* why) {
  const uint64_t w = canvas.width, h = canvas.height, s = scale;
  uint64_t out_w = 0, out_h = 0, bytes = 0;
  uint8_t* buffer = nullptr;
  if (__builtin_mul_overflow(s, w, &out_w) || __builtin_mul_overflow(s, h, &out_h) ||
      __builtin_mul_overflow(out_w, out_h, &bytes) || __builtin_mul_overflow(bytes, uint64_t(4), &bytes) ||
      (bytes != 0 && !(buffer = allocator.allocArray<uint8_t>(bytes)))) {
    if (why) *why = PngFailure{ENOMEM, 0};
    return Error::OutOfMemory;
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
  Status st = failed(why, 0);
  if (out_w <= UINT32_MAX && out_h <= UINT32_MAX)
    st = writePngFile(path, buffer, uint32_t(out_w), uint32_t(out_h), 4, why);
  allocator.release(buffer);
  return st;
}
