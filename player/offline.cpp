#include "player/offline.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "assets/cell_font_10x20.h"
#include "engine/canvas.h"
#include "engine/link_guard.h"
#include "engine/maths.h"
#include "engine/png.h"
#include "engine/row_workers.h"
#include "engine/temp_files.h"
#include "player/frame_encoder.h"
#include "player/messages.h"

namespace {

constexpr uint64_t frame_bytes = uint64_t(export_frame_width) * export_frame_height * 3;
constexpr const char* export_dir = "export";

constexpr uint32_t braille_dot_columns[2] = {2, 7};
constexpr uint32_t braille_dot_rows[3] = {2, 7, 12};

__int128 realtimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return __int128(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

float elapsedMs(__int128 start_ns) { return float(int64_t((realtimeNs() - start_ns) / 1000000)); }

// The path a user knows a name in the export folder by, for messages.
std::string exportPath(const std::string& name) { return std::string(export_dir) + "/" + name; }

// 0, or the errno that keeps the export folder from being there; else *fd is the folder, open.
// Links at the end of the name are followed only where the rule for shared folders allows, and
// the folder made or opened is the one they led to, never a link put there since.
int makeExportDir(int* fd) {
  LinkEnd end;
  if (int err = followLastLinks(export_dir, end)) return err;
  if (end.dir_fd < 0) return ENOTDIR;  // one of this process's descriptors, not a folder
  if (mkdirat(end.dir_fd, end.name, 0755) != 0 && errno != EEXIST) return errno;
  *fd = openat(end.dir_fd, end.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return *fd < 0 ? errno : 0;
}

// Why frames must not go into this folder, or nullptr: another user could swap a frame for a
// link to one of ours, or take the frames away. root's folders are trusted, as the system's.
const char* untrustedFolder(const struct stat& st) {
  if (st.st_uid != geteuid() && st.st_uid != 0) return "it belongs to another user";
  if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) return "others may write to it";
  return nullptr;
}

// The name frame i is stored under in the export folder: its index in six digits or more.
void frameName(uint32_t i, char (&name)[frame_name_bytes]) { std::snprintf(name, sizeof name, "frame_%06u.png", i); }

// Whether frameName gives name for some frame: the clean-up takes nothing that only looks like one.
bool isFrameName(const char* name) {
  constexpr size_t prefix = 6;  // "frame_"
  if (std::strncmp(name, "frame_", prefix) != 0) return false;
  uint32_t i = 0;
  const char* digits = name + prefix;
  if (std::from_chars(digits, digits + std::strlen(digits), i).ec != std::errc{}) return false;
  char again[frame_name_bytes];
  frameName(i, again);
  return std::strcmp(again, name) == 0;
}

// Whether name is the temporary of a frame whose storing was cut short.
bool isFrameTemporary(const char* name) {
  char target[NAME_MAX + 1];
  return tempFileTarget(name, target) && isFrameName(target);
}

// Calls visit(name, is_frame) for each frame and frame temporary in the folder until it returns
// an errno; that errno, readdir's own, or 0.
int forEachEarlierFrame(int dir_fd, const auto& visit) {
  const int list_fd = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (list_fd < 0) return errno;
  DIR* list = fdopendir(list_fd);
  if (!list) {
    const int err = errno;
    close(list_fd);
    return err;
  }
  rewinddir(list);  // the copy shares its position with dir_fd
  int err = 0;
  errno = 0;
  while (const dirent* e = readdir(list)) {
    const bool frame = isFrameName(e->d_name);
    if (frame || isFrameTemporary(e->d_name)) err = visit(e->d_name, frame);
    if (err != 0) break;
    errno = 0;
  }
  if (err == 0) err = errno;  // readdir's own failure, if it had one
  closedir(list);
  return err;
}

// Empties the folder of what an earlier export left, its frames (whatever each is now: a file, a
// link, a pipe) and their temporaries, so that frames of two exports never mix and no frame is
// stored through a link found there. 0, or the errno of the first name that could not be removed
// (in *failed): EISDIR for a folder under a frame's name, where no frame could go, looked for
// before anything is removed so that a refused export leaves the earlier one whole.
int removeEarlierFrames(int dir_fd, uint64_t* removed, std::string* failed) {
  const int err = forEachEarlierFrame(dir_fd, [&](const char* name, bool frame) {
    struct stat st {};
    if (!frame || fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return 0;
    *failed = name;
    return EISDIR;
  });
  if (err != 0) return err;
  return forEachEarlierFrame(dir_fd, [&](const char* name, bool frame) {
    if (unlinkat(dir_fd, name, 0) == 0) {
      ++*removed;
      return 0;
    }
    const int why = errno;
    if (why == ENOENT || (why == EISDIR && !frame)) return 0;
    *failed = name;
    return why;
  });
}

// The export folder, ready to take frames before the first one is rendered: made or opened,
// trusted, locked against a second export for as long as *fd stays open, and emptied of an
// earlier export's frames. *fd is the folder's descriptor once it is open, for the caller to close.
Status prepareExportDir(int* fd) {
  const std::string cannot_create = std::string("cannot create ") + export_dir + ": ";
  if (int err = makeExportDir(fd)) {
    printMessage(cannot_create + std::strerror(err) + "\n");
    return errorFromErrno(err);
  }
  struct stat st {};
  if (fstat(*fd, &st) != 0) {
    const int err = errno;
    printMessage(cannot_create + std::strerror(err) + "\n");
    return errorFromErrno(err);
  }
  if (const char* why = untrustedFolder(st)) {
    printMessage(cannot_create + why + "\n");
    return Error::AccessDenied;
  }
  // A lock on the folder itself, not a file in it: the kernel drops it with the last descriptor,
  // so an export that was killed never keeps the next one out.
  if (flock(*fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      printMessage(std::string("cannot export: another export is writing to ") + export_dir + "/\n");
      return Error::FileBusy;
    }
    printMessage(std::string("cannot lock ") + export_dir + "/: " + std::strerror(err) + "\n");
    return errorFromErrno(err);
  }
  uint64_t removed = 0;
  std::string failed;
  const int err = removeEarlierFrames(*fd, &removed, &failed);
  if (removed != 0)
    printMessage("removed " + std::to_string(removed) + " earlier frame" + (removed == 1 ? "" : "s") + " from " +
                 export_dir + "/\n");
  const std::string what = exportPath(failed);  // the folder when no name failed
  if (err == EISDIR) {
    printSaveFailure(what.c_str(), PngFailure{err, 0});
    return Error::PngEncodeFailed;
  }
  if (err != 0) {
    printMessage("cannot remove " + escapeControlBytes(what) + ": " + std::strerror(err) + "\n");
    return errorFromErrno(err);
  }
  char first[frame_name_bytes];
  frameName(0, first);
  PngFailure why;
  PngTarget target;
  if (Status ok = openPngTargetIn(*fd, first, target, &why); !ok) {
    printSaveFailure(exportPath(first).c_str(), why);
    return ok;
  }
  return {};
}

// What makevideo.sh needs after its name: nothing from beat 0; from any other beat, the output
// name and that beat in plain decimal, the shortest that reads back as the same float.
std::string makeVideoArguments(float start_beat) {
  if (start_beat == 0.0f) return {};
  char beat[160];  // the smallest float needs 45 zeros after the point
  const std::to_chars_result r = std::to_chars(beat, beat + sizeof beat, start_beat, std::chars_format::fixed);
  return " demo.mp4 " + std::string(beat, r.ptr);
}

// Says which frame could not be stored and why, when that is what st is.
Status reportFrameFailure(const FrameEncoder& encoder, Status st) {
  if (!st && st.error() == Error::PngEncodeFailed)
    printSaveFailure(exportPath(encoder.failed_name).c_str(), encoder.failure);
  return st;
}

// Frames the export announces: the rest of the song at 60 frames a second, or the limit.
uint32_t exportTotal(const Demo& demo, float start_seconds, uint32_t frame_limit) {
  if (frame_limit != 0) return frame_limit;
  const Clock& clock = *demo.clock;
  float v = (demo.song_beats * 60.0f / clock.bpm + clock.beat_origin - start_seconds) * 60.0f + 1.0f;
  if (!(v >= 1.0f)) v = 1.0f;
  if (v >= 4294967295.0f) return UINT32_MAX;
  return uint32_t(v);
}

void fillCell(uint8_t* frame, uint64_t stride, uint64_t x0, uint64_t y0, uint32_t rows_from,
              uint32_t rows_to, Rgb8 c) {
  for (uint32_t r = rows_from; r < rows_to; ++r) {
    uint8_t* p = frame + (y0 + r) * stride + x0 * 3;
    for (uint32_t k = 0; k < export_cell_width; ++k, p += 3) {
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
}

void brailleDots(uint8_t* frame, uint64_t stride, uint64_t x0, uint64_t y0, uint32_t bits, Rgb8 fg) {
  for (uint32_t k = 0; k < 8; ++k) {
    if (!(bits & (1u << k))) continue;
    const uint32_t cx = braille_dot_columns[k < 3 ? 0 : k < 6 ? 1 : k - 6];
    const uint32_t cy = k < 6 ? braille_dot_rows[k % 3] : 17;
    for (uint32_t y = cy - 1; y <= cy + 1; ++y) {
      uint8_t* p = frame + (y0 + y) * stride + (x0 + cx - 1) * 3;
      for (int n = 0; n < 3; ++n, p += 3) {
        p[0] = fg.r;
        p[1] = fg.g;
        p[2] = fg.b;
      }
    }
  }
}

const uint8_t* cellFontGlyph(uint32_t ch) {
  assert(ch >= 32 && ch <= 126);
  return cell_font_10x20 + (ch - 32) * (export_cell_width * export_cell_height);
}

inline uint8_t blend(uint8_t bg, uint8_t fg, int a) {
  return uint8_t(int(bg) + (a * (int(fg) - int(bg)) + 127) / 255);
}

void glyphCell(uint8_t* frame, uint64_t stride, uint64_t x0, uint64_t y0, uint32_t ch, Rgb8 fg, Rgb8 bg) {
  const uint8_t* glyph = cellFontGlyph(ch);
  for (uint32_t r = 0; r < export_cell_height; ++r) {
    uint8_t* p = frame + (y0 + r) * stride + x0 * 3;
    for (uint32_t k = 0; k < export_cell_width; ++k, p += 3) {
      const int a = glyph[r * export_cell_width + k];
      if (a == 0) continue;
      p[0] = blend(bg.r, fg.r, a);
      p[1] = blend(bg.g, fg.g, a);
      p[2] = blend(bg.b, fg.b, a);
    }
  }
}

struct ExportRecords {
  Allocator& allocator;
  Canvas* canvas = nullptr;
  Surface* surface = nullptr;
  uint8_t* frame = nullptr;
  FrameEncoder* encoder = nullptr;
  int dir_fd = -1;  // the export folder, its lock held while open; -1 until it is open
  ~ExportRecords() {
    // Frames already handed in are stored first, as they were when each was written at once.
    destroyFrameEncoder(encoder);
    allocator.release(frame);
    destroySurface(surface, allocator);
    destroyCanvas(canvas);
    // Last: no other export may start on the folder while frames are still going into it.
    if (dir_fd >= 0) close(dir_fd);
  }
};

}  // namespace

void printSaved(const char* path) { printMessage("saved " + escapeControlBytes(path) + "\n"); }

void printSaveFailure(const char* path, const PngFailure& why) {
  printMessage("cannot write " + escapeControlBytes(path) + ": " + pngFailureText(why) + "\n");
}

Result<float> offlineFrame(Demo& demo, Canvas& canvas, uint32_t i, float start_seconds) {
  demo.clock->fixed_time = float(i) / 60.0f + start_seconds;
  const SteppedFrame step = stepFrame(demo, canvas);
  if (!step.drawn) return step.drawn.error();
  return step.beat;
}

void composeExportScreen(Demo& demo, const Canvas& canvas, Surface& screen) {
  const uint64_t pixels = screen.width * screen.height;
  std::fill_n(screen.rgb, pixels, Rgb8{});
  std::memset(screen.opacity, 255, pixels);
  std::memset(screen.glyphs, 0, pixels * sizeof(uint32_t));
  Surface* const layers[1] = {canvas.surface};
  compositeSurfaces(layers, 1, screen);
  if (demo.overlay_hook) demo.overlay_hook(screen, resolveTime(*demo.clock));
}

void rasterizeCells(const Surface& s, uint8_t* frame) {
  const uint64_t w = s.width, rows = s.height / 2;
  const uint64_t stride = w * export_cell_width * 3;
  for (uint64_t j = 0; j < rows; ++j) {
    for (uint64_t c = 0; c < w; ++c) {
      const uint64_t ui = (2 * j) * w + c, li = ui + w;
      const uint64_t x0 = c * export_cell_width, y0 = j * export_cell_height;
      const uint32_t ug = s.glyphs[ui] & glyph_mask, lg = s.glyphs[li] & glyph_mask;
      if (ug == 0 && lg == 0) {
        const uint32_t half = export_cell_height / 2;
        fillCell(frame, stride, x0, y0, 0, half, s.opacity[ui] ? s.rgb[ui] : Rgb8{});
        fillCell(frame, stride, x0, y0, half, export_cell_height, s.opacity[li] ? s.rgb[li] : Rgb8{});
        continue;
      }
      const uint32_t g = ug != 0 ? ug : lg;
      const Rgb8 fg = ug != 0 ? s.rgb[ui] : s.rgb[li];
      const Rgb8 bg = ug != 0 ? s.rgb[li] : s.rgb[ui];
      fillCell(frame, stride, x0, y0, 0, export_cell_height, bg);
      if (g >= 32 && g <= 126)
        glyphCell(frame, stride, x0, y0, g, fg, bg);
      else if (g >= 0x2800 && g <= 0x28FF)
        brailleDots(frame, stride, x0, y0, g & 0xFF, fg);
    }
  }
}

Status runShot(Allocator& allocator, Demo& demo, uint32_t frames, const char* path, float start_seconds,
               int32_t width, int32_t height) {
  // An empty or negative picture cannot be stored; nothing is rendered for it.
  if (width <= 0 || height <= 0) return Error::PngEncodeFailed;
  // A picture that has nowhere to go is found out before any frame is rendered for it.
  PngFailure why;
  PngTarget target;
  if (Status st = openPngTarget(path, target, &why); !st) {
    printSaveFailure(path, why);
    return st;
  }
  Result<Canvas*> made = createCanvas(allocator, uint32_t(width), uint32_t(height));
  if (!made) return made.error();
  Canvas* canvas = made.value();
  demo.clock->fixed_mode = true;
  demo.clock->fixed_time = 0.0f;
  for (uint32_t i = 0; i < frames; ++i) {
    Result<float> st = offlineFrame(demo, *canvas, i, start_seconds);
    if (!st) {
      destroyCanvas(canvas);
      return st.error();
    }
  }
  Status saved = saveCanvasPng(*canvas, allocator, target, 6, &why);
  destroyCanvas(canvas);
  if (!saved) {
    printSaveFailure(path, why);
    return saved;
  }
  printMessage("saved " + escapeControlBytes(path) + " (" + std::to_string(frames) + " frames)\n");
  return {};
}

Status runExport(Allocator& allocator, Demo& demo, float start_beat, uint32_t frame_limit) {
  const float start_seconds = start_beat * seconds_per_beat;
  ExportRecords rec{allocator};
  if (Status st = prepareExportDir(&rec.dir_fd); !st) return st;
  Result<Canvas*> canvas = createCanvas(allocator, export_width, export_height);
  if (!canvas) return Error::OutOfMemory;
  rec.canvas = canvas.value();
  Result<Surface*> surface = createSurface(allocator, export_width, export_height, Rgb8{});
  if (!surface) return Error::OutOfMemory;
  rec.surface = surface.value();
  rec.frame = allocator.allocArray<uint8_t>(frame_bytes);
  if (!rec.frame) return Error::OutOfMemory;
  // Encoding is most of an export's time: one encoder a CPU, while rendering stays on this thread.
  Result<FrameEncoder*> encoder =
      createFrameEncoder(allocator, usableCpuCount(), export_frame_width, export_frame_height, rec.dir_fd);
  if (!encoder) return encoder.error();
  rec.encoder = encoder.value();

  const uint32_t total = exportTotal(demo, start_seconds, frame_limit);
  char line[256];
  std::snprintf(line, sizeof line, "export: %ux%u px (%ux%u cells @ %ux%u) -> %s/  ~%u frames\n",
                export_frame_width, export_frame_height, export_width, export_height / 2,
                export_cell_width, export_cell_height, export_dir, total);
  printMessage(line);

  Clock& clock = *demo.clock;
  clock.fixed_mode = true;
  clock.fixed_time = 0.0f;
  const __int128 start_ns = realtimeNs();
  uint64_t n = 0;
  for (uint32_t i = 0;; ++i) {
    const Result<float> stepped = offlineFrame(demo, *rec.canvas, i, start_seconds);
    if (!stepped) return stepped.error();
    const float beat = stepped.value();
    composeExportScreen(demo, *rec.canvas, *rec.surface);
    rasterizeCells(*rec.surface, rec.frame);

    char name[frame_name_bytes];
    frameName(i, name);
    if (Status st = handInFrame(*rec.encoder, name, rec.frame); !st)
      return reportFrameFailure(*rec.encoder, st);

    if (i != 0 && i % 300 == 0) {
      // The line follows frame i onto the disk, never ahead of it.
      if (Status st = waitFramesStored(*rec.encoder); !st) return reportFrameFailure(*rec.encoder, st);
      const float ms = elapsedMs(start_ns);
      const float fps = float(i) * 1000.0f / ms;
      float left = (float(total) - float(i)) / (fps > 1.0f ? fps : 1.0f);
      const uint32_t eta = left > 0.0f ? uint32_t(left) : 0;
      std::snprintf(line, sizeof line, "  frame %u/%u  beat %.1f  %.1f fps  eta %u:%02u\n", i, total,
                    double(beat), double(fps), eta / 60, eta % 60);
      printMessage(line);
    }
    n = uint64_t(i) + 1;
    // A start that is not a number never reaches the end beat: one frame is all it gets.
    if (frame_limit == 0 && (beat >= demo.song_beats || !std::isfinite(beat))) break;
    if (frame_limit != 0 && n >= frame_limit) break;
  }
  if (Status st = waitFramesStored(*rec.encoder); !st) return reportFrameFailure(*rec.encoder, st);
  const float ms = elapsedMs(start_ns);
  std::snprintf(line, sizeof line,
                "export done: %llu frames -> %s/ in %.1fs (%.1f fps)\n  next: tools/makevideo.sh",
                (unsigned long long)n, export_dir, double(ms / 1000.0f),
                double(float(n) * 1000.0f / (ms > 1.0f ? ms : 1.0f)));
  printMessage(std::string(line) + makeVideoArguments(start_beat) + "\n");
  return {};
}
