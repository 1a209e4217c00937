// The pictures themselves, pinned: every half beat of the show as --shot saves it, one picture
// between them in every beat at the export's size, the screen cells an export rasterizes wherever
// the digit overlay draws, a few whole export frames, and the moments that only a closer look sees
// (other sizes, longer runs). Each picture is reduced to a digest; the pictures are the same bits
// on every path and machine, so any change to one, meant or not, shows up here, once per table,
// with the first beat that changed and how to look at it.
//
// The digests live in tests/scenes/picture_digests.txt. When a change to the pictures is meant,
// write the tables anew (the changed beats are printed) and commit the file with the change:
//
//   DEMO_WRITE_DIGESTS=1 build/demo_tests --gtest_filter='PictureDigests.*'
#include <gtest/gtest.h>
#include <lodepng.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/maths.h"
#include "player/digit_overlay.h"
#include "player/numbers.h"
#include "player/offline.h"
#include "player/pictures.h"
#include "player/sequencer.h"
#include "tests/support/png_file.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* digests_path = SOURCE_DIR "/tests/scenes/picture_digests.txt";
constexpr const char* rewrite_command = "DEMO_WRITE_DIGESTS=1 build/demo_tests --gtest_filter='PictureDigests.*'";

// Every half beat of the song, at the size and run length the shots table uses.
constexpr uint32_t half_beats = 1401;
constexpr uint32_t shot_frames = 3, shot_width = 61, shot_height = 37;
// One picture inside every half beat, at the size exports draw and --shot defaults to. The shots'
// third frames land 2/60 s (0.078 beats) after b and b + 0.5; a run from b + 0.27 draws b + 0.27
// to b + 0.348, about the middle between them, and one from b + 0.77 the same in the beat's second
// half. Three frames, as the shots, so that light carried from frame to frame shows too.
constexpr uint32_t song_beats = 700;
constexpr double between_offsets[] = {0.27, 0.77};
constexpr uint32_t between_frames = 3;
// The digit overlay's span (global beats 308 to 352), both ends included so that its start and
// end are pinned too; and the export frames kept whole: two with the overlay (its orbiting digits,
// then the "01" melting into the heart) and two without.
constexpr float overlay_from = 308.0f, overlay_to = 352.0f;
constexpr float whole_frames[] = {100.0f, 320.0f, 348.5f, 660.0f};
constexpr uint32_t export_frames = 3;

struct Moment {
  float beat;  // start of the run, as --shot takes it
  uint32_t frames = shot_frames;
  uint32_t width = shot_width, height = shot_height;
};

const Moment moments[] = {
    // Inside each of the thirteen entries, and inside the wipe into the raster bars and the light
    // curtain into how we dream.
    {8.0f}, {24.0f}, {90.0f}, {145.0f}, {170.0f}, {210.0f}, {226.5f}, {260.0f}, {324.0f}, {375.0f},
    {430.0f}, {500.0f}, {570.0f}, {630.0f}, {672.0f},
    // How we dream in its last colours, as the flash into heart in the data begins.
    {288.0f},
    // Heart in the data's binary tunnel, before the tube takes over on its beat 32.
    {300.0f},
    // Earth + balloons at night, full size: the globe back, the balloons, one burst fading, one
    // just bursting with its ring and a rocket on the way, after enough frames for the glow to
    // build up.
    {601.25f, 24, 177, 98},
    // The closing white firework among the large balloons and the captions.
    {611.0f},
    // The ending's two blocks of statistics, full size: small clipped text would hide most of them.
    {656.0f, 3, 177, 98},
    {668.0f, 3, 177, 98},
    // Across the middle of the dip through black into together: the last frame is the second
    // after the switch from black to the new scene, as it starts to rise.
    {613.9f, 5},
    // Wider than the live player draws, as only --shot makes them: the scrollers and starfields
    // over more columns, heart in the data's tunnel at the largest canvas its tables hold, the
    // fly-through near its pixel limit, the landscape, the credits, and the ending's numbers
    // written out in full, as they are from 205 columns on.
    {100.0f, 3, 220, 112}, {170.0f, 3, 220, 112}, {300.0f, 3, 220, 112}, {400.0f, 3, 220, 112},
    {560.0f, 3, 220, 112}, {630.0f, 3, 220, 112}, {656.0f, 3, 205, 98}, {668.0f, 3, 205, 98},
    {683.0f, 3, 220, 112},
};

uint64_t fnv1a(const void* data, uint64_t size, uint64_t h = 0xcbf29ce484222325ull) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

std::string format(const char* pattern, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// One row of a table: the picture's name in the data file and what a failure says about it.
struct Picture {
  std::string key;
  float seconds;  // the digested frame's time, which names its scene
  std::string command;
  uint64_t digest;
};

// The runs' allocator. A run's blocks come in the same few sizes every time, and mapping and
// faulting in fresh pages for each of the many short runs took longer than drawing them (far longer
// on a loaded machine), so a released block goes to the next request of its size, cleared as a
// fresh mapping is.
class ReusingAllocator : public Allocator {
 public:
  ~ReusingAllocator() override {
    for (auto& [bytes, blocks] : spares_)
      for (void* block : blocks) pages_.release(block);
  }

  void* allocate(size_t bytes) override {
    std::lock_guard lock(mutex_);
    std::vector<void*>& spare = spares_[bytes];
    if (spare.empty()) {
      void* block = pages_.allocate(bytes);
      if (block) sizes_[block] = bytes;
      return block;
    }
    void* block = spare.back();
    spare.pop_back();
    std::memset(block, 0, bytes);
    return block;
  }

  void release(void* block) override {
    if (!block) return;
    std::lock_guard lock(mutex_);
    spares_[sizes_.at(block)].push_back(block);
  }

 private:
  std::mutex mutex_;  // guards the two maps
  PageAllocator pages_;
  std::map<void*, size_t> sizes_;                // every block handed out, by its size
  std::map<size_t, std::vector<void*>> spares_;  // released blocks, by size
};

// A fresh fixed-clock run from start_beat, as --shot and --export make one: frames frame steps
// into a canvas of width x height, then look at the last one.
void offlineRun(float start_beat, uint32_t frames, uint32_t width, uint32_t height, bool overlay,
                const std::function<void(Demo&, Canvas&)>& look) {
  static ReusingAllocator allocator;
  Clock clock;
  clock.fixed_mode = true;
  Demo demo;
  demo.allocator = &allocator;
  demo.clock = &clock;
  if (overlay) demo.overlay_hook = drawBinaryOverlay;
  demo.canvas_hook = noopCanvasHook;
  Canvas* canvas = createCanvas(allocator, width, height).value();
  frame_counter = 0;  // the ending's statistics show it
  for (uint32_t i = 0; i < frames; ++i)
    EXPECT_TRUE(offlineFrame(demo, *canvas, i, start_beat * seconds_per_beat).ok());
  look(demo, *canvas);
  destroyCanvas(canvas);
  destroyTransitionCanvases(demo);
}

float lastFrameSeconds(float start_beat, uint32_t frames) {
  return float(frames - 1) / 60.0f + start_beat * seconds_per_beat;
}

// The picture --shot <frames> x.png <beat> <width>x<height> saves, before its enlargement.
Picture shot(float beat, uint32_t frames, uint32_t width, uint32_t height, std::string key) {
  uint64_t digest = 0;
  offlineRun(beat, frames, width, height, false, [&](Demo&, Canvas& canvas) {
    digest = fnv1a(canvas.surface->rgb, canvas.pixel_count * sizeof(Rgb8));
  });
  return {std::move(key), lastFrameSeconds(beat, frames),
          format("build/demo --shot %u x.png %g %ux%u", frames, double(beat), width, height), digest};
}

// The colour and glyph of every pixel of the screen that --export <beat> 3 composes for its last
// frame, as rasterizeCells reads them.
uint64_t cellsDigest(const Surface& s) {
  uint64_t h = fnv1a(nullptr, 0);
  for (uint64_t i = 0; i < s.width * s.height; ++i) {
    const Rgb8 c = s.opacity[i] ? s.rgb[i] : Rgb8{};
    const uint32_t glyph = s.glyphs[i] & glyph_mask;
    h = fnv1a(&c, sizeof c, h);
    h = fnv1a(&glyph, sizeof glyph, h);
  }
  return h;
}

// The last frame of --export <beat> 3: its composed cells, or the RGB frame rasterized from them.
Picture exported(float beat, bool whole) {
  uint64_t digest = 0;
  offlineRun(beat, export_frames, export_width, export_height, true, [&](Demo& demo, Canvas& canvas) {
    GeneralAllocator allocator;
    Surface* screen = createSurface(allocator, export_width, export_height, Rgb8{}).value();
    composeExportScreen(demo, canvas, *screen);
    if (whole) {
      std::vector<uint8_t> frame(size_t(export_frame_width) * export_frame_height * 3);
      rasterizeCells(*screen, frame.data());
      digest = fnv1a(frame.data(), frame.size());
    } else {
      digest = cellsDigest(*screen);
    }
    destroySurface(screen, allocator);
  });
  return {format("%g", double(beat)), lastFrameSeconds(beat, export_frames),
          format("build/demo --export %g %u, then export/frame_%06u.png", double(beat), export_frames,
                 export_frames - 1),
          digest};
}

// The timeline entry, or the transition, that draws the picture at seconds.
std::string drawnBy(float seconds) {
  const TimelinePosition at = locateTime(timeline, seconds, 140.0f);
  std::string what = scene_table[timeline[at.entry].scene_index].name;
  if (at.next != -1)
    what = std::string("the transition from ") + what + " into " + scene_table[timeline[at.next].scene_index].name;
  return what;
}

// The data file: its leading comment, then tables in order, each a name alone on a line and
// then rows of "<key> <16 hex digits>".
struct DigestFile {
  bool read = false;
  std::vector<std::string> header;
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::pair<std::string, uint64_t>>> tables;
};

DigestFile readDigests() {
  DigestFile file;
  std::ifstream in(digests_path);
  file.read = bool(in);
  std::string line, table;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      if (file.order.empty()) file.header.push_back(line);
      continue;
    }
    const size_t space = line.rfind(' ');
    if (space == std::string::npos) {
      table = line;
      file.order.push_back(table);
      file.tables[table];
      continue;
    }
    const std::string hex = line.substr(space + 1);
    char* end = nullptr;
    const uint64_t digest = std::strtoull(hex.c_str(), &end, 16);
    if (hex.size() != 16 || *end != '\0' || table.empty()) {
      ADD_FAILURE() << digests_path << ": not a table row: " << line;
      continue;
    }
    file.tables[table].emplace_back(line.substr(0, space), digest);
  }
  return file;
}

void writeDigests(const DigestFile& file) {
  std::ofstream out(digests_path, std::ios::trunc);
  for (const std::string& line : file.header) out << line << '\n';
  for (const std::string& name : file.order) {
    out << name << '\n';
    for (const auto& [key, digest] : file.tables.at(name))
      out << key << ' ' << format("%016llx", static_cast<unsigned long long>(digest)) << '\n';
  }
  ASSERT_TRUE(out.flush()) << "cannot write " << digests_path;
}

// The changed rows as runs of neighbours, "a..b" or "a", at most limit of them.
std::string changedRuns(const std::vector<Picture>& got, const std::vector<bool>& changed, size_t limit) {
  std::string text;
  size_t runs = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (!changed[i] || (i > 0 && changed[i - 1])) continue;
    size_t j = i;
    while (j + 1 < got.size() && changed[j + 1]) ++j;
    if (runs++ == limit) return text + ", ...";
    text += (text.empty() ? "" : ", ") + got[i].key + (j > i ? ".." + got[j].key : "");
  }
  return text;
}

// Compares one table with the data file; with DEMO_WRITE_DIGESTS set, writes it there instead.
// One failure for the whole table, naming the first picture that changed.
void checkTable(const std::string& name, const std::vector<Picture>& got) {
  DigestFile file = readDigests();
  std::map<std::string, uint64_t> pinned;
  if (const auto table = file.tables.find(name); table != file.tables.end())
    for (const auto& [key, digest] : table->second) pinned[key] = digest;
  std::vector<bool> changed(got.size());
  size_t count = 0, first = got.size();
  for (size_t i = 0; i < got.size(); ++i) {
    const auto it = pinned.find(got[i].key);
    changed[i] = it == pinned.end() || it->second != got[i].digest;
    if (!changed[i]) continue;
    if (count++ == 0) first = i;
  }
  const bool stale = pinned.size() != got.size();  // rows for pictures no longer made

  if (const char* write = std::getenv("DEMO_WRITE_DIGESTS"); write && *write && std::string(write) != "0") {
    if (count == 0 && !stale) return;
    if (!file.tables.contains(name)) file.order.push_back(name);
    auto& rows = file.tables[name];
    rows.clear();
    for (const Picture& p : got) rows.emplace_back(p.key, p.digest);
    writeDigests(file);
    std::printf("%s: wrote %zu rows to %s; %zu changed: %s\n", name.c_str(), got.size(), digests_path, count,
                changedRuns(got, changed, got.size()).c_str());
    return;
  }

  ASSERT_TRUE(file.read) << "cannot read " << digests_path;
  if (count == 0 && !stale) return;
  std::string what;
  if (count != 0) {
    const Picture& p = got[first];
    const auto was = pinned.find(p.key);
    what = format("%zu of %zu pictures differ from the table", count, got.size()) + ", the first at beat " +
           p.key + " in " + drawnBy(p.seconds) + " (digest " +
           format("%016llx", static_cast<unsigned long long>(p.digest)) + ", was " +
           (was == pinned.end() ? std::string("none")
                                : format("%016llx", static_cast<unsigned long long>(was->second))) +
           "); all that differ: " + changedRuns(got, changed, 12) + ". Look at it: " + p.command + ".";
  } else {
    what = format("the table holds %zu rows, for %zu pictures.", pinned.size(), got.size());
  }
  ADD_FAILURE() << "table " << name << " of " << digests_path << ": " << what
                << " If the change is meant, write the tables anew: " << rewrite_command;
}

class PictureDigests : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    loadLogoImages();
    buildVoxelLogo();
  }
};

TEST_F(PictureDigests, EveryHalfBeatDrawsWhatItDrew) {
  std::vector<Picture> got;
  for (uint32_t i = 0; i < half_beats; ++i) {
    const float beat = float(i) * 0.5f;
    got.push_back(shot(beat, shot_frames, shot_width, shot_height, format("%g", double(beat))));
  }
  checkTable("shots", got);
}

TEST_F(PictureDigests, EveryBeatDrawsWhatItDrewBetweenItsHalfBeats) {
  std::vector<Picture> got;
  for (uint32_t b = 0; b < song_beats; ++b)
    for (double offset : between_offsets) {
      const std::string key = format("%g", b + offset);
      // The beat as the row's command hands it to --shot.
      const float beat = parseF32(key).value();
      got.push_back(shot(beat, between_frames, export_width, export_height, key));
    }
  checkTable("between", got);
}

TEST_F(PictureDigests, EveryPinnedMomentDrawsWhatItDrew) {
  std::vector<Picture> got;
  for (const Moment& m : moments)
    got.push_back(shot(m.beat, m.frames, m.width, m.height,
                       format("%g %u %ux%u", double(m.beat), m.frames, m.width, m.height)));
  checkTable("moments", got);
}

TEST_F(PictureDigests, TheExportComposesWhatItComposed) {
  std::vector<Picture> cells, frames;
  for (float beat = overlay_from; beat <= overlay_to; beat += 0.5f) cells.push_back(exported(beat, false));
  for (float beat : whole_frames) frames.push_back(exported(beat, true));
  checkTable("cells", cells);
  checkTable("frames", frames);
}

// Runs the built program with args in a fresh folder; true when it exits with 0.
bool runProgram(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), DEMO_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (chdir(dir.c_str()) != 0 || null < 0 || dup2(null, 2) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int ws = 0;
  return pid > 0 && waitpid(pid, &ws, 0) == pid && WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
}

// The tables stand for what the program saves: its own --shot pictures and export frames give
// the digests this file computes.
TEST_F(PictureDigests, TheProgramSavesThePicturesTheTablesDigest) {
  char made[] = "/tmp/picture_digests_XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const fs::path dir = made;
  const struct Removal {
    fs::path dir;
    ~Removal() { fs::remove_all(dir); }
  } removal{dir};
  // Three half-beat shots and one picture between half beats, as the two tables make them.
  for (const Moment& m : {Moment{24.0f}, Moment{330.5f}, Moment{613.5f},
                          Moment{330.27f, between_frames, export_width, export_height}}) {
    const Picture want = shot(m.beat, m.frames, m.width, m.height, "");
    ASSERT_TRUE(runProgram(dir, {"--shot", format("%u", m.frames), "x.png", format("%g", double(m.beat)),
                                 format("%ux%u", m.width, m.height)}))
        << want.command;
    const DecodedPng png = decodePngFile(dir / "x.png", LCT_RGB);
    ASSERT_TRUE(png.ok && png.w == 6 * m.width && png.h == 6 * m.height) << want.command;
    std::vector<uint8_t> picture;  // one pixel of each 6 x 6 block
    for (unsigned y = 0; y < png.h; y += 6)
      for (unsigned x = 0; x < png.w; x += 6) {
        const uint8_t* pixel = &png.pixels[(size_t(y) * png.w + x) * 3];
        picture.insert(picture.end(), pixel, pixel + 3);
      }
    EXPECT_EQ(fnv1a(picture.data(), picture.size()), want.digest) << want.command;
  }
  const Picture want = exported(320.0f, true);
  ASSERT_TRUE(runProgram(dir, {"--export", "320", "3"})) << want.command;
  const DecodedPng png = decodePngFile(dir / "export" / "frame_000002.png", LCT_RGB);
  ASSERT_TRUE(png.ok) << want.command;
  EXPECT_EQ(fnv1a(png.pixels.data(), png.pixels.size()), want.digest) << want.command;
}

}  // namespace
