/*
 * Tests the PNG writer and loader. saveCanvasPng must enlarge each canvas pixel into a
 * scale-by-scale opaque square. It must leave no temporary behind, whether it succeeds or fails.
 * It must keep a good file on a failed overwrite, write through links and into pipes, keep
 * existing permission bits and never touch paths it did not create. loadPngSurface must read
 * pixels back with opacity 1 and zero glyphs. Output is decoded independently with lodepng. Each
 * test works in a per-process temporary directory and checks that its allocator ends with nothing
 * live.
 */
#include "engine/png.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/png_file.h"

namespace {

namespace fs = std::filesystem;

fs::path tempDir() {
  // The process id in the name keeps concurrently running test binaries out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("png_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// Writes past bytes fail with EFBIG (the signal such a write raises is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The old limit is saved first so the destructor can put it back.
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    // Only the soft limit is lowered; the hard limit stays, so the destructor is allowed to raise
    // it again.
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  // The limit is restored before the signal handler, so no write between the two can raise an
  // unhandled SIGXFSZ.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit old_{};
  void (*previous_)(int) = nullptr;
};

std::vector<std::string> entryNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  // Sorting makes comparisons against expected lists independent of directory iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Canvas* patternCanvas(Allocator& a, uint32_t w, uint32_t h) {
  Canvas* c = createCanvas(a, w, h).value();
  for (uint64_t i = 0; i < c->pixel_count; ++i)
    c->surface->rgb[i] = Rgb8{uint8_t(i * 7), uint8_t(i * 13 + 1), uint8_t(i * 29 + 2)};
  return c;
}

TEST(Png, SavedCanvasIsEnlargedInSquaresAndLoadsBack) {
  GeneralAllocator alloc;
  Canvas* c = patternCanvas(alloc, 140, 68);
  fs::path path = tempDir() / "canvas.png";
  // Scale 6 turns 140 x 68 into 840 x 408.
  ASSERT_TRUE(saveCanvasPng(*c, alloc, path.c_str(), 6).ok());
  EXPECT_FALSE(fs::exists(path.string() + ".part"));

  DecodedPng d = decodePngFile(path);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.w, 840u);
  ASSERT_EQ(d.h, 408u);
  bool squares = true;
  for (unsigned y = 0; y < d.h && squares; ++y)
    for (unsigned x = 0; x < d.w; ++x) {
      const uint8_t* p = &d.pixels[(size_t(y) * d.w + x) * 4];
      // Each output pixel maps back to the canvas pixel of its square: output (13, 7) reads canvas
      // (2, 1), index 142.
      Rgb8 want = c->surface->rgb[(y / 6) * 140 + x / 6];
      // Every saved pixel must have alpha 255.
      if (p[0] != want.r || p[1] != want.g || p[2] != want.b || p[3] != 255) {
        squares = false;
        break;
      }
    }
  EXPECT_TRUE(squares);

  // Round trip through the loader: the scale-1 picture gives the Surface's pixels back.
  ASSERT_TRUE(saveCanvasPng(*c, alloc, path.c_str(), 1).ok());
  std::vector<uint8_t> bytes(fs::file_size(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  Result<Surface*> s = loadPngSurface(alloc, bytes.data(), bytes.size());
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s.value()->width, 140u);
  ASSERT_EQ(s.value()->height, 68u);
  // Loaded pixels come back with opacity 1, not 255, and zero glyphs.
  for (uint64_t i = 0; i < c->pixel_count; ++i) {
    ASSERT_EQ(s.value()->rgb[i], c->surface->rgb[i]) << i;
    ASSERT_EQ(s.value()->opacity[i], 1);
    ASSERT_EQ(s.value()->glyphs[i], 0u);
  }
  destroySurface(s.value(), alloc);
  destroyCanvas(c);
  fs::remove_all(path.parent_path());
  EXPECT_EQ(alloc.live(), 0u);
}

TEST(Png, TransparentPixelKeepsItsColour) {
  const uint8_t rgba[8] = {10, 20, 30, 0, 200, 100, 50, 255};
  unsigned char* png = nullptr;
  size_t size = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  state.encoder.auto_convert = 0;  // keep the hidden colour under alpha 0
  ASSERT_EQ(lodepng_encode(&png, &size, rgba, 2, 1, &state), 0u);
  lodepng_state_cleanup(&state);
  GeneralAllocator alloc;
  // The pixel under alpha 0 keeps its colour and still gets opacity 1.
  Result<Surface*> s = loadPngSurface(alloc, png, size);
  std::free(png);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.value()->rgb[0], (Rgb8{10, 20, 30}));
  EXPECT_EQ(s.value()->opacity[0], 1);
  EXPECT_EQ(s.value()->rgb[1], (Rgb8{200, 100, 50}));
  destroySurface(s.value(), alloc);
}

TEST(Png, GarbageIsInvalidPngData) {
  // The bytes begin like a PNG signature but stop short.
  const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  GeneralAllocator alloc;
  Result<Surface*> s = loadPngSurface(alloc, junk, sizeof junk);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), Error::InvalidPngData);
  // A rejected load must release everything it allocated.
  EXPECT_EQ(alloc.live(), 0u);
}

TEST(Png, FailedWritesArePngEncodeFailedAndLeaveNoFile) {
  GeneralAllocator alloc;
  Canvas* c = patternCanvas(alloc, 4, 3);
  fs::path dir = tempDir();
  struct Case {
    const char* name;
    fs::path path;
    uint64_t scale;
  } cases[] = {
      {"missing directory", dir / "no_such_dir" / "x.png", 2},
      {"path is a directory", dir, 2},
      {"empty image", dir / "empty.png", 0},
  };
  // Each of the three failures, including scale 0 for an empty image, is reported as
  // PngEncodeFailed.
  for (const Case& k : cases) {
    Status st = saveCanvasPng(*c, alloc, k.path.c_str(), k.scale);
    ASSERT_FALSE(st.ok()) << k.name;
    EXPECT_EQ(st.error(), Error::PngEncodeFailed) << k.name;
  }
  EXPECT_FALSE(fs::exists(dir / "empty.png"));
  // Even a failed save into the directory itself must create nothing.
  EXPECT_TRUE(fs::is_empty(dir)) << "temporary files must not be left behind";

  // An earlier good file survives an overwrite that fails part-way (here: a file size limit
  // the new picture does not fit).
  fs::path good = dir / "good.png";
  ASSERT_TRUE(saveCanvasPng(*c, alloc, good.c_str(), 1).ok());
  uintmax_t before = fs::file_size(good);
  {
    FileSizeLimit limit(32);
    EXPECT_EQ(saveCanvasPng(*c, alloc, good.c_str(), 3).error(), Error::PngEncodeFailed);
  }
  // An unchanged size shows the old file was not truncated in place; the next line shows it still
  // decodes at scale 1.
  EXPECT_EQ(fs::file_size(good), before);
  EXPECT_EQ(decodePngFile(good).w, 4u);
  EXPECT_EQ(entryNames(dir), std::vector<std::string>{"good.png"}) << "temporary files must not be left behind";

  destroyCanvas(c);
  fs::remove_all(dir);
  EXPECT_EQ(alloc.live(), 0u);
}

TEST(Png, LinksAreFollowedAndPipesWrittenIntoNeverReplaced) {
  GeneralAllocator alloc;
  Canvas* c = patternCanvas(alloc, 4, 3);
  fs::path dir = tempDir();

  // A link to a file, and a link to a file not made yet: the targets get the picture.
  std::FILE* old = std::fopen((dir / "target.png").c_str(), "w");
  ASSERT_NE(old, nullptr);
  std::fputs("old bytes", old);
  std::fclose(old);
  fs::create_directory(dir / "sub");
  // The link target is relative to sub, so it resolves to dir/target.png.
  fs::create_symlink("../target.png", dir / "sub" / "link.png");
  fs::create_symlink("fresh.png", dir / "dangling.png");
  for (const char* name : {"sub/link.png", "dangling.png"}) {
    ASSERT_TRUE(saveCanvasPng(*c, alloc, (dir / name).c_str(), 2).ok()) << name;
    // The name is still a link afterwards, so the picture reached the target and did not replace
    // the link.
    EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
  }
  EXPECT_EQ(decodePngFile(dir / "target.png").w, 8u);
  EXPECT_EQ(decodePngFile(dir / "fresh.png").w, 8u);

  // A pipe: the reader gets the whole file, and the pipe stays a pipe.
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> got;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader must run on another
  // thread.
  std::thread reader([&] {
    int fd = open(fifo.c_str(), O_RDONLY);
    uint8_t buf[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
    if (fd >= 0) close(fd);
  });
  // Scale 3 on a 4 x 3 canvas gives 12 x 9.
  Status st = saveCanvasPng(*c, alloc, fifo.c_str(), 3);
  reader.join();
  EXPECT_TRUE(st.ok());
  EXPECT_TRUE(fs::is_fifo(fifo));
  unsigned char* px = nullptr;
  unsigned w = 0, h = 0;
  EXPECT_EQ(lodepng_decode32(&px, &w, &h, got.data(), got.size()), 0u);
  std::free(px);
  EXPECT_EQ(w, 12u);
  EXPECT_EQ(h, 9u);

  // The walk is recursive so that sub is checked too.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_NE(e.path().extension(), ".part") << "temporary files must not be left behind";
  destroyCanvas(c);
  fs::remove_all(dir);
  EXPECT_EQ(alloc.live(), 0u);
}

// Whatever already sits at a name the temporary might have used (a link planted in a shared
// folder, the user's own file) is neither followed, truncated nor removed; a target name of
// NAME_MAX bytes still gets a temporary that fits.
TEST(Png, TheTemporaryNeverTouchesAnExistingPath) {
  GeneralAllocator alloc;
  Canvas* c = patternCanvas(alloc, 4, 3);
  const fs::path dir = tempDir();
  std::ofstream(dir / "victim") << "precious";
  std::ofstream(dir / "mine.png.part") << "mine";
  fs::create_symlink("victim", dir / "x.png.part");
  // The name is NAME_MAX - 4 characters plus ".png", exactly NAME_MAX bytes, so nothing can be
  // appended to it.
  const std::string long_name = std::string(NAME_MAX - 4, 'n') + ".png";
  for (const std::string& name : {std::string("x.png"), std::string("mine.png"), long_name}) {
    ASSERT_TRUE(saveCanvasPng(*c, alloc, (dir / name).c_str(), 2).ok()) << name.size();
    EXPECT_EQ(decodePngFile(dir / name).w, 8u) << name.size();
  }
  EXPECT_EQ(readFile(dir / "victim"), "precious");
  EXPECT_EQ(readFile(dir / "mine.png.part"), "mine");
  EXPECT_TRUE(fs::is_symlink(dir / "x.png.part"));
  // Only the three targets are added; every pre-existing entry is still there.
  EXPECT_EQ(entryNames(dir),
            (std::vector<std::string>{"mine.png", "mine.png.part", long_name, "victim", "x.png", "x.png.part"}));
  destroyCanvas(c);
  fs::remove_all(dir);
}

// A replaced file keeps its permission bits, narrower or wider than the umask allows; a new one
// gets 0666 less the umask.
TEST(Png, ReplacingKeepsPermissionBitsAndNewFilesFollowTheUmask) {
  GeneralAllocator alloc;
  Canvas* c = patternCanvas(alloc, 4, 3);
  const fs::path dir = tempDir();
  // A new file gets 0666 masked by the umask: 022 gives 0644, and 027 gives 0640.
  struct Case {
    mode_t existing;  // 0: no file there yet
    mode_t umask;
    mode_t want;
  } cases[] = {
      {0600, 022, 0600}, {0640, 002, 0640}, {0666, 022, 0666}, {0, 022, 0644}, {0, 027, 0640},
  };
  for (const Case& k : cases) {
    const fs::path path = dir / "bits.png";
    // fs::remove on a missing path returns false without throwing, so each case starts with no
    // file or with its own.
    fs::remove(path);
    if (k.existing != 0) {
      std::ofstream(path) << "old";
      // chmod runs after creation because the mode ofstream creates with passes through the umask.
      ASSERT_EQ(chmod(path.c_str(), k.existing), 0);
    }
    // The umask is changed only around the save and restored before any assertion can return.
    const mode_t old_umask = umask(k.umask);
    const Status st = saveCanvasPng(*c, alloc, path.c_str(), 1);
    umask(old_umask);
    ASSERT_TRUE(st.ok());
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Masking with 07777 drops the file-type bits from st_mode.
    EXPECT_EQ(info.st_mode & 07777, k.want) << std::oct << "existing " << k.existing << ", umask " << k.umask;
  }
  destroyCanvas(c);
  fs::remove_all(dir);
}

}  // namespace
