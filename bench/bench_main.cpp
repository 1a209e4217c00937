// demo_bench: frame cost per scene and per transition, presenter output against a naive encoder,
// export speed, and allocations per steady-state frame, on the default 177 x 98 canvas.
#include <fcntl.h>
#include <lodepng.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/flashes.h"
#include "bench/hooks.h"
#include "bench/report.h"
#include "engine/allocator.h"
#include "engine/canvas.h"
#include "engine/screen.h"
#include "engine/surface.h"
#include "player/clock.h"
#include "player/digit_overlay.h"
#include "player/offline.h"
#include "player/pictures.h"
#include "player/presenter.h"
#include "player/sequencer.h"

namespace {

constexpr double frame_budget_ms = 1000.0 / 60.0;      // 16.7 ms
// The presenter passes when its total bytes over the sampled frames are at most a third of what
// naiveBytes counts for the same surfaces.
constexpr double presenter_target = 1.0 / 3.0;

// Indexed by the integer value of TransitionKind; benchFlashes masks the kind byte with 15, so any
// value stays inside these 16 names.
const char* const kind_names[16] = {"cut",          "crossfade",   "fade_out_in",         "wipe_down",
                                    "flash_blend",  "bayer_dissolve", "block_dissolve", "block_dissolve_glow",
                                    "light_scan",   "retro_quantize", "zoom_burst",     "kind 11",
                                    "kind 12",      "kind 13",     "kind 14",             "kind 15"};

// Filled by parseOptions; a null csv means no CSV file and a null scene means every scene and
// every frame are measured.
struct Options {
  const char* csv = nullptr;
  const char* scene = nullptr;  // substring of a scene name
  int threads = 2;
  bool quick = false;
};

void usage(std::FILE* f) {
  std::fputs(
      "usage: demo_bench [--quick] [--threads N] [--scene NAME] [--csv FILE]\n"
      "  --quick      sample every 16th frame instead of every 4th, fewer export frames\n"
      "  --threads N  pin the run to N CPUs (default 2); the row workers use that many threads\n"
      "  --scene NAME only scenes whose name contains NAME, and only the frames that draw them\n"
      "  --csv FILE   also write the figures as CSV\n",
      f);
}

// Returns 0 to go on, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
  // Options are read in order; an option that takes a value consumes the next argument with ++i,
  // so has_value is worked out before that step.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // False for the last argument, so a trailing "--threads", "--scene" or "--csv" falls through
    // to the unknown-or-incomplete branch and exits with 2.
    bool has_value = i + 1 < argc;
    if (a == "--quick") {
      o.quick = true;
    } else if (a == "--threads" && has_value) {
      char* end = nullptr;
      // strtol stops at the first non-digit, so "2x" leaves end on 'x' and is rejected, an empty
      // string leaves end at the start, and counts outside 1 to 1024 fail too.
      long n = std::strtol(argv[++i], &end, 10);
      if (*end != 0 || end == argv[i] || n < 1 || n > 1024) {
        std::fprintf(stderr, "demo_bench: bad thread count '%s'\n", argv[i]);
        return 2;
      }
      o.threads = int(n);
    } else if (a == "--scene" && has_value) {
      o.scene = argv[++i];
    } else if (a == "--csv" && has_value) {
      o.csv = argv[++i];
    } else if (a == "--help" || a == "-h") {
      usage(stdout);
      // A negative result means help was printed; main turns it into exit status 0.
      return -1;
    } else {
      std::fprintf(stderr, "demo_bench: unknown or incomplete option '%s'\n", argv[i]);
      usage(stderr);
      return 2;
    }
  }
  return 0;
}

// CLOCK_MONOTONIC does not jump with wall-clock changes; seconds and nanoseconds are merged into
// one count, e.g. 3 s and 5 ns give 3000000005.
int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double msSince(int64_t start) { return double(nowNs() - start) / 1e6; }

// Restricts this thread, and every thread it starts, to the first n CPUs it may run on; the row
// workers size their bands from that mask.
bool pinToCpus(int n, std::string& cpus, int& available) {
  cpu_set_t have;
  CPU_ZERO(&have);
  available = 0;
  // If the current mask cannot be read, available stays 0 and main reports that count in its
  // error.
  if (sched_getaffinity(0, sizeof have, &have) != 0) return false;
  available = CPU_COUNT(&have);
  cpu_set_t want;
  CPU_ZERO(&want);
  int got = 0;
  // Takes the lowest-numbered CPUs the process may use until n are chosen, building the banner's
  // list; e.g. allowed {0, 2, 3} with n = 2 gives the mask {0, 2} and "0,2".
  for (int c = 0; c < CPU_SETSIZE && got < n; ++c) {
    if (!CPU_ISSET(c, &have)) continue;
    CPU_SET(c, &want);
    // got++ is zero only for the first CPU chosen, so commas go between entries.
    if (got++) cpus += ",";
    cpus += std::to_string(c);
  }
  // Fewer usable CPUs than requested fails without touching the current affinity.
  if (got < n) return false;
  // Pid 0 applies the mask to the calling thread; threads created afterwards inherit it, which is
  // why main pins before any bench work starts.
  return sched_setaffinity(0, sizeof want, &want) == 0;
}

// Which timeline entries draw at time t, by the sequencer's own reader: the current entry, the
// entry fading in, and the previous entry during the one-bar afterglow of a flash.
TimelinePosition callsAt(const Clock& clock, float t) { return locateTime(timeline, t, clock.bpm); }

// True when the scene draws in any of the three roles; next and afterglow are negative when that
// role is empty.
bool callsScene(const TimelinePosition& c, uint64_t scene) {
  return timeline[c.entry].scene_index == scene || (c.next >= 0 && timeline[c.next].scene_index == scene) ||
         (c.afterglow >= 0 && timeline[c.afterglow].scene_index == scene);
}

// With no filter every scene matches; otherwise this is a plain case-sensitive substring test on
// the scene name.
bool nameMatches(const Options& o, uint64_t scene) {
  return !o.scene || std::strstr(scene_table[scene].name, o.scene) != nullptr;
}

// A scene counts as drawing something if any channel of either the colour or the glow plane is
// non-zero.
bool planesBlack(const Canvas& c) {
  for (uint64_t i = 0; i < c.pixel_count; ++i) {
    const Color& a = c.color[i];
    const Color& g = c.glow[i];
    if (a.r != 0.0f || a.g != 0.0f || a.b != 0.0f || g.r != 0.0f || g.g != 0.0f || g.b != 0.0f) return false;
  }
  return true;
}

// Decimal digits of a value below 1000, enough for the 0 to 255 channels and the screen's row
// numbers.
int digits(unsigned v) { return v >= 100 ? 3 : v >= 10 ? 2 : 1; }

// What an encoder that sends every cell with both colours every frame would write: per text row a
// cursor move and a reset, per cell two 24-bit colour sequences and a half block.
uint64_t naiveBytes(const Surface& s) {
  uint64_t total = 0;
  // Each text row covers two pixel rows, top at 2r and bottom at 2r + 1; with an odd height the
  // last pixel row is not counted.
  for (uint64_t r = 0; r < s.height / 2; ++r) {
    // "\e[" is 2 bytes, ";1H" is 3 and "\e[0m" is 4, so row 1 costs 2 + 1 + 3 + 4 = 10 bytes.
    total += 2 + uint64_t(digits(unsigned(r + 1))) + 3 + 4;  // "\e[" row ";1H", "\e[0m"
    for (uint64_t x = 0; x < s.width; ++x) {
      const Rgb8 t = s.rgb[(2 * r) * s.width + x];
      const Rgb8 b = s.rgb[(2 * r + 1) * s.width + x];
      // The foreground sequence "\e[38;2;R;G;Bm" has 10 fixed bytes plus the digits; e.g. colour
      // 255, 0, 12 adds 10 + 3 + 1 + 2 = 16.
      total += 10 + uint64_t(digits(t.r) + digits(t.g) + digits(t.b));
      // The background sequence "\e[48;2;R;G;Bm" has the same 10 fixed bytes.
      total += 10 + uint64_t(digits(b.r) + digits(b.g) + digits(b.b));
      // The upper half block U+2580 takes 3 bytes in UTF-8.
      total += 3;
    }
  }
  return total;
}

// Stand-in while rasterizeCells is not built: every pixel as a 10 x 10 block, so that the PNG
// encoder still gets a picture of the right size and content.
void blockRasterize(const Surface& s, uint8_t* rgb) {
  // Each output pixel reads the surface pixel at (x / export_cell_width, y / export_cell_width);
  // with a divisor of 10, output rows 0 to 9 all read surface row 0.
  for (uint32_t y = 0; y < export_frame_height; ++y) {
    const Rgb8* row = s.rgb + uint64_t(y / export_cell_width) * s.width;
    uint8_t* out = rgb + uint64_t(y) * export_frame_width * 3;
    for (uint32_t x = 0; x < export_frame_width; ++x) {
      const Rgb8 p = row[x / export_cell_width];
      // Packed RGB, three bytes per pixel in row order, the layout lodepng_encode24 reads.
      out[3 * x] = p.r;
      out[3 * x + 1] = p.g;
      out[3 * x + 2] = p.b;
    }
  }
}

// The allocator's block count and the hook counters are snapshotted together, so one before/after
// difference covers exactly the code between them.
struct Counts {
  uint64_t allocator = 0;
  HookCounts hooks;
};

Counts countsNow(const GeneralAllocator& a) { return {a.allocations(), hookCounts()}; }

// main fills this, then the four bench functions run in turn on the same Demo, Clock and
// allocator, each appending its figures to rows.
struct Bench {
  Options options;
  GeneralAllocator allocator;
  Clock clock;
  Demo demo;
  // Only frames divisible by step are sampled; main sets 4, or 16 with --quick.
  int step = 4;
  int passes = 3;  // plays of each scene's span; each frame's fastest is kept
  // One more than the song's length in frames, set in main.
  uint32_t total_frames = 0;
  std::vector<uint32_t> selected;  // frames that draw a matching scene, ascending
  std::vector<ReportRow> rows;
};

// Frame number to seconds at 60 fps, e.g. frame 90 gives 1.5 s; the clock reads fixed_time because
// main sets fixed_mode.
void setTime(Bench& b, uint32_t frame) { b.clock.fixed_time = float(frame) / 60.0f; }

// The offline frame step at frame: time, then the player's own stepFrame.
void offlineStep(Bench& b, Canvas& canvas, uint32_t frame) {
  setTime(b, frame);
  (void)stepFrame(b.demo, canvas);
}

// StepProbe callback: writes the current time into the int64_t that context points to, letting
// benchTimeline split one frame step at the probe's point.
void stampNow(void* context) { *static_cast<int64_t*>(context) = nowNs(); }

// Each scene called directly, as the sequencer calls it, over every sampled frame of its span.
void benchScenes(Bench& b) {
  if (b.passes > 1)
    std::printf("\nScenes: cost of one render call (ms) over the scene's span, every %dth frame, fastest of %d plays\n",
                b.step, b.passes);
  else
    std::printf("\nScenes: cost of one render call (ms) over the scene's span, every %dth frame, one play\n", b.step);
  std::printf("%-30s %7s %6s %3s %9s %9s %6s %6s  %s\n", "scene", "span s", "frames", "thr", "median", "worst",
              "allocs", "heap/f", "status");
  // For each matching scene, every frame of the song where the timeline draws it counts toward
  // span, and the multiples of step become the samples.
  for (uint64_t s = 0; s < uint64_t(scene_count); ++s) {
    if (!nameMatches(b.options, s)) continue;
    std::vector<uint32_t> frames;
    uint32_t span = 0;
    for (uint32_t f = 0; f < b.total_frames; ++f) {
      // The whole song is scanned, so a scene that appears in several timeline entries gets all of
      // its frames.
      if (!callsScene(callsAt(b.clock, float(f) / 60.0f), s)) continue;
      ++span;
      if (f % uint32_t(b.step) == 0) frames.push_back(f);
    }
    ReportRow row;
    row.section = "scene";
    row.name = scene_table[s].name;
    row.unit = "ms";
    // Starting at infinity lets std::min keep each sample's fastest pass.
    std::vector<double> ms(frames.size(), INFINITY);
    bool drawn = false;
    uint64_t allocs = 0, heap = 0, max_threads = 0;
    // A fresh canvas for each scene, so the black check sees only what this scene drew.
    Result<Canvas*> made = createCanvas(b.allocator, export_width, export_height);
    if (!made) {
      std::fprintf(stderr, "demo_bench: cannot make a canvas\n");
      // Returning here ends the whole scene table, so no later scene is reported.
      return;
    }
    Canvas& canvas = *made.value();
    // Every pass plays the span in order from the start, so scene state advances as in play; the
    // fastest pass of each frame is kept, which drops the stalls other processes cause.
    for (int pass = 0; pass < b.passes; ++pass) {
      // Both planes are cleared at the start of each pass, so every pass starts from the same
      // black canvas.
      std::fill_n(canvas.color, canvas.pixel_count, Color{});
      std::fill_n(canvas.glow, canvas.pixel_count, Color{});
      for (size_t i = 0; i < frames.size(); ++i) {
        const uint32_t f = frames[i];
        setTime(b, f);
        ++frame_counter;
        // Scene time comes through the clock's resolveTime rather than straight from frame / 60,
        // so the clock's own mapping applies.
        float t = resolveTime(b.clock);
        beginCanvasFrame(canvas);
        // Reset before every call so no fade value left by an earlier frame reaches the scene.
        canvas.fade = 0.0f;
        Counts before = countsNow(b.allocator);
        // Only the render call lies between the two timestamps and the two snapshots.
        int64_t start = nowNs();
        scene_table[s].render(canvas, t);
        double cost = msSince(start);
        Counts after = countsNow(b.allocator);
        ms[i] = std::min(ms[i], cost);
        // The heap counter also counts the calls made through operator new, so those are taken out
        // of heap and counted once in allocs.
        uint64_t news = after.hooks.news - before.hooks.news;
        allocs += after.allocator - before.allocator + news;
        heap += after.hooks.heap - before.hooks.heap - news;
        // The largest number of threads started by any single call, shown as thr; the row reports
        // at least 1.
        max_threads = std::max(max_threads, after.hooks.threads - before.hooks.threads);
        // Once a non-black frame is seen the scan stops, since drawn never goes back to false.
        if (!drawn) drawn = !planesBlack(canvas);
      }
    }
    destroyCanvas(&canvas);
    row.samples = ms.size();
    row.threads = int(std::max<uint64_t>(max_threads, 1));
    row.median = medianOf(ms);
    row.worst = worstOf(ms);
    row.allocs = double(allocs);
    // Heap calls per render call: the divisor is samples times passes, e.g. 30 frames over 3
    // passes gives 90 calls.
    row.heap = ms.empty() ? 0.0 : double(heap) / double(ms.size() * size_t(b.passes));
    // Status precedence: no sampled frames, then never drawn, then the budget and allocation flags
    // joined by a comma, else "ok".
    if (ms.empty()) {
      row.status = "not in timeline";
    } else if (!drawn) {
      row.status = "not built (black)";
    } else {
      if (row.worst > frame_budget_ms) row.status = "OVER 16.7 ms";
      if (allocs) row.status += row.status.empty() ? "ALLOCATES" : ", ALLOCATES";
      if (row.status.empty()) row.status = "ok";
    }
    // span / 60.0 prints the span in seconds.
    std::printf("%-30s %7.1f %6llu %3d %9.3f %9.3f %6.0f %6.1f  %s\n", row.name.c_str(), span / 60.0,
                static_cast<unsigned long long>(row.samples), row.threads, row.median, row.worst, row.allocs, row.heap,
                row.status.c_str());
    b.rows.push_back(row);
  }
}

// The timeline through renderFrame as the live player runs it: frames f - 1 and f for every
// sampled f, so that the presenter's output for f is a true 60 fps update.
void benchTimeline(Bench& b) {
  Result<Canvas*> made = createCanvas(b.allocator, export_width, export_height);
  // The screen writes to /dev/null, so encoding and writing are timed without a terminal.
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Half the canvas height in rows, since each text cell shows two pixel rows, as naiveBytes
  // counts them.
  Result<Screen*> screen_made = createScreen(b.allocator, uint16_t(export_width), uint16_t(export_height / 2), null_fd);
  if (!made || !screen_made) {
    std::fprintf(stderr, "demo_bench: cannot make the canvas or the screen\n");
    if (null_fd >= 0) close(null_fd);
    return;
  }
  Canvas& canvas = *made.value();
  Screen& screen = *screen_made.value();
  Result<Presenter*> presenter_made = createPresenter(b.allocator, *screen.surface, -1);
  if (!presenter_made) {
    std::fprintf(stderr, "demo_bench: cannot make the presenter\n");
    return;
  }
  Presenter& presenter = *presenter_made.value();

  std::vector<double> render_ms, present_ms, encode_ms, bytes, naive;
  std::vector<std::vector<double>> transition_ms(timeline_count);
  uint64_t steady_frames = 0, alloc_total = 0, new_total = 0, heap_total = 0;
  uint64_t alloc_worst = 0, new_worst = 0, heap_worst = 0;
  // About two frames per sampled f plus slack; reserving here keeps vector growth out of the
  // measured loop.
  size_t room = b.selected.size() / size_t(b.step) * 2 + 4;
  for (auto* v : {&render_ms, &present_ms, &encode_ms, &bytes, &naive}) v->reserve(room);
  for (auto& v : transition_ms) v.reserve(room);

  bool first = true;
  int64_t last_rendered = -1;
  for (uint32_t f : b.selected) {
    // Frame 0 has no predecessor, and only multiples of step are measured, even though selected
    // holds every matching frame.
    if (f == 0 || f % uint32_t(b.step) != 0) continue;
    // f - 1 is stepped and encoded first, so the presenter holds the previous frame when f is
    // encoded, as in live play.
    for (uint32_t g : {f - 1, f}) {
      // Keeps the timeline moving forward only: a frame already rendered is never stepped again.
      if (int64_t(g) <= last_rendered) continue;
      last_rendered = g;
      Counts before = countsNow(b.allocator);
      setTime(b, g);
      int64_t t1 = 0;
      int64_t t0 = nowNs();
      (void)stepFrame(b.demo, canvas, StepProbe{stampNow, &t1});
      int64_t t2 = nowNs();
      (void)composeScreen(screen, *canvas.surface);
      // The overlay is drawn onto the screen after composition, so its cost falls in the encode
      // figure.
      if (b.demo.overlay_hook) b.demo.overlay_hook(*screen.surface, resolveTime(b.clock));
      uint64_t sent = encodeScreen(presenter, screen);
      int64_t t3 = nowNs();
      Counts after = countsNow(b.allocator);

      double r = double(t1 - t0) / 1e6;
      render_ms.push_back(r);
      // The position is read from the clock after the step; a frame inside a transition window is
      // added to the entry that is fading in.
      const TimelinePosition c = callsAt(b.clock, b.clock.current_time);
      if (c.next >= 0) transition_ms[size_t(c.next)].push_back(r);
      // Presenter figures come only from frame f, which follows f - 1, and never from the first
      // frame, which has no previous picture.
      if (g == f && !first) {
        present_ms.push_back(double(t2 - t1) / 1e6);
        encode_ms.push_back(double(t3 - t2) / 1e6);
        bytes.push_back(double(sent));
        naive.push_back(double(naiveBytes(*screen.surface)));
      }
      // The first frame makes the transition canvases; from then on nothing may be allocated.
      if (!first) {
        uint64_t news = after.hooks.news - before.hooks.news;
        uint64_t blocks = after.allocator - before.allocator;
        uint64_t heap = after.hooks.heap - before.hooks.heap - news;
        ++steady_frames;
        alloc_total += blocks;
        new_total += news;
        heap_total += heap;
        alloc_worst = std::max(alloc_worst, blocks);
        new_worst = std::max(new_worst, news);
        heap_worst = std::max(heap_worst, heap);
      }
      first = false;
    }
  }

  std::printf("\nTransitions: renderFrame cost (ms) inside each transition window, both scenes and the mix\n");
  std::printf("%-44s %15s %6s %9s %9s  %s\n", "into entry (kind)", "window s", "frames", "median", "worst",
              "status");
  // Entry 0 has no predecessor; cuts and zero-length windows have no mixed frames and are skipped.
  for (int d = 1; d < timeline_count; ++d) {
    const TimelineEntry& e = timeline[d];
    const TransitionKind k = transitionKind(e);
    if (k == TransitionKind::cut || e.transition_s <= 0.0f) continue;
    uint64_t in = timeline[d].scene_index, out = timeline[d - 1].scene_index;
    // A transition is kept when either the scene entered or the scene left matches the filter.
    if (!nameMatches(b.options, in) && !nameMatches(b.options, out)) continue;
    ReportRow row = timingRow("transition", std::string(scene_table[in].name) + " (" + kind_names[int(k)] + ")",
                              transition_ms[size_t(d)]);
    row.status = row.samples == 0 ? "no frames" : row.worst > frame_budget_ms ? "OVER 16.7 ms" : "ok";
    char window[32];
    // Printed as seconds from start_s - transition_s to start_s; e.g. start 12.0 with a 0.5 s
    // transition gives "11.50-12.00".
    std::snprintf(window, sizeof window, "%.2f-%.2f", double(e.start_s - e.transition_s), double(e.start_s));
    std::printf("%-44s %15s %6llu %9.3f %9.3f  %s\n", row.name.c_str(), window,
                static_cast<unsigned long long>(row.samples), row.median, row.worst, row.status.c_str());
    b.rows.push_back(row);
  }

  std::printf("\nWhole frames over the timeline (ms), frames f-1 and f for every %dth f\n", b.step);
  std::printf("%-44s %6s %9s %9s\n", "step", "frames", "median", "worst");
  struct Stage {
    const char* name;
    const std::vector<double>* v;
  };
  for (Stage p : {Stage{"renderFrame", &render_ms}, Stage{"hook, end fade, presentCanvas", &present_ms},
                  Stage{"composeScreen, encodeScreen", &encode_ms}}) {
    ReportRow row = timingRow("frame", p.name, *p.v);
    std::printf("%-44s %6llu %9.3f %9.3f\n", row.name.c_str(), static_cast<unsigned long long>(row.samples),
                row.median, row.worst);
    b.rows.push_back(row);
  }

  double sum_bytes = 0, sum_naive = 0;
  for (double v : bytes) sum_bytes += v;
  for (double v : naive) sum_naive += v;
  // NAN when no presenter frames were taken, e.g. a filter whose frames contain no multiple of
  // step after frame 0.
  double ratio = sum_naive > 0 ? sum_bytes / sum_naive : NAN;
  std::printf("\nPresenter: bytes per frame at 60 fps (frame f after f-1), every %dth frame\n", b.step);
  std::printf("%-44s %6s %9s %9s %9s %9s  %s\n", "encoder", "frames", "median", "worst", "mean", "ratio", "status");
  ReportRow pres;
  pres.section = "presenter";
  pres.name = "presenter";
  pres.unit = "bytes";
  pres.samples = bytes.size();
  pres.median = medianOf(bytes);
  pres.worst = worstOf(bytes);
  pres.ratio = ratio;
  pres.status = std::isnan(ratio) ? "no frames" : ratio <= presenter_target ? "ok (target <= 0.333)" : "OVER 1/3";
  ReportRow nv;
  nv.section = "presenter";
  nv.name = "naive (every cell, both colours)";
  nv.unit = "bytes";
  nv.samples = naive.size();
  nv.median = medianOf(naive);
  nv.worst = worstOf(naive);
  // The naive encoder is the reference, so its ratio is 1 whenever the presenter's ratio exists.
  nv.ratio = std::isnan(ratio) ? NAN : 1.0;
  for (const ReportRow* r : {&pres, &nv}) {
    double mean = r->samples ? (r == &pres ? sum_bytes : sum_naive) / double(r->samples) : NAN;
    std::printf("%-44s %6llu %9.0f %9.0f %9.0f %9.3f  %s\n", r->name.c_str(),
                static_cast<unsigned long long>(r->samples), r->median, r->worst, mean, r->ratio, r->status.c_str());
  }
  b.rows.push_back(pres);
  b.rows.push_back(nv);

  std::printf("\nAllocations per steady-state frame (renderFrame through encodeScreen), target 0\n");
  std::printf("%-44s %6s %9s %9s %9s  %s\n", "counter", "frames", "total", "per frame", "worst", "status");
  struct Alloc {
    const char* name;
    uint64_t total, worst;
    bool target;
  };
  // When the heap hooks are not active, the third counter reports "not counted" instead of a
  // figure.
  bool hooks = heapHooksActive();
  for (Alloc a : {Alloc{"allocator blocks", alloc_total, alloc_worst, true},
                  Alloc{"operator new", new_total, new_worst, true},
                  Alloc{"other malloc family (posix_memalign...)", heap_total, heap_worst, false}}) {
    ReportRow row;
    row.section = "allocations";
    row.name = a.name;
    row.unit = "per frame";
    row.samples = steady_frames;
    row.median = steady_frames ? double(a.total) / double(steady_frames) : NAN;
    row.worst = double(a.worst);
    row.allocs = double(a.total);
    // Only allocator blocks and operator new are held to 0; the malloc-family row is informational
    // and never fails.
    if (!a.target && !hooks) row.status = "not counted (sanitizer build)";
    else if (!a.target) row.status = "info (row workers' per-band blocks)";
    else row.status = a.total == 0 ? "ok" : "FAIL";
    std::printf("%-44s %6llu %9llu %9.3f %9llu  %s\n", row.name.c_str(), static_cast<unsigned long long>(steady_frames),
                static_cast<unsigned long long>(a.total), row.median, static_cast<unsigned long long>(a.worst),
                row.status.c_str());
    b.rows.push_back(row);
  }

  destroyPresenter(&presenter);
  destroyScreen(&screen, b.allocator);
  destroyCanvas(&canvas);
  close(null_fd);
}

// Every selected frame in order through the offline frame step, and the flashes between
// consecutive presented pictures: per scene outside transitions, and per transition window (with
// the afterglow of a flash).
void benchFlashes(Bench& b) {
  Result<Canvas*> made = createCanvas(b.allocator, export_width, export_height);
  if (!made) {
    std::fprintf(stderr, "demo_bench: cannot make a canvas\n");
    return;
  }
  Canvas& canvas = *made.value();
  struct Group {
    std::vector<uint32_t> frames;
    std::vector<int> changes;
    bool drawn = false;
  };
  // Groups are indexed by scene index and by timeline entry index; each frame lands in exactly one
  // group.
  std::vector<Group> scenes(scene_count), transitions(timeline_count);
  std::vector<float> before, after;
  int64_t previous = -1;
  // Every selected frame is stepped, not only the sampled ones, because flashes are counted
  // between consecutive pictures.
  for (uint32_t f : b.selected) {
    offlineStep(b, canvas, f);
    relativeLuminance(*canvas.surface, after);
    // A change is scored only when the previous frame stepped was f - 1; the first frame after a
    // gap in the filtered selection scores 0.
    const int change = previous == int64_t(f) - 1 ? flashChange(before, after) : 0;
    previous = f;
    // After the swap, before holds this frame's luminance for the next comparison, and the old
    // buffer is reused for the next frame.
    std::swap(before, after);
    const TimelinePosition c = callsAt(b.clock, b.clock.current_time);
    // Frames fading in go to the entry being entered, afterglow frames to the current entry, and
    // all others to the current entry's scene.
    Group& g = c.next >= 0 ? transitions[size_t(c.next)]
               : c.afterglow >= 0 ? transitions[size_t(c.entry)]
                              : scenes[timeline[c.entry].scene_index];
    g.frames.push_back(f);
    g.changes.push_back(change);
    // before holds this frame's luminance after the swap; any positive value marks the group as
    // drawn.
    g.drawn = g.drawn || std::any_of(before.begin(), before.end(), [](float v) { return v > 0.0f; });
  }
  destroyCanvas(&canvas);

  std::printf("\nFlashes: most in any %u frames, every frame (a pair of opposing luminance changes of %.1f, each over a"
              " quarter of the screen), target <= %d\n",
              flash_window, double(flash_step), flash_target);
  std::printf("%-44s %6s %9s  %s\n", "scene or transition", "frames", "flashes", "status");
  auto report = [&](const std::string& name, const Group& g) {
    ReportRow row;
    row.section = "flashes";
    row.name = name;
    row.unit = "per 60 frames";
    row.samples = g.frames.size();
    // The largest flash count in any run of flash_window frames of this group.
    row.worst = mostFlashes(g.frames, g.changes, flash_window);
    row.status = !g.drawn ? "not built (black)" : row.worst > flash_target ? "OVER 3" : "ok";
    std::printf("%-44s %6llu %9.0f  %s\n", name.c_str(), static_cast<unsigned long long>(row.samples), row.worst,
                row.status.c_str());
    b.rows.push_back(row);
  };
  for (uint64_t s = 0; s < uint64_t(scene_count); ++s)
    if (!scenes[s].frames.empty()) report(scene_table[s].name, scenes[s]);
  // Each transition is labelled by the scene it enters and its kind.
  for (int d = 1; d < timeline_count; ++d)
    if (!transitions[size_t(d)].frames.empty())
      report(std::string("into ") + scene_table[timeline[d].scene_index].name + " (" +
                 kind_names[timeline[d].kind & 15] + ")",
             transitions[size_t(d)]);
}

// The export loop over frames spread evenly through the selected span, with the PNG encoded to
// memory so the disk does not enter the figure.
void benchExport(Bench& b) {
  // Short runs of consecutive frames spread over the span, each after one untimed frame, so that a
  // scene that steps a simulation from frame to frame is timed as the export runs it, not as a seek.
  const uint32_t stretches = b.options.quick ? 4 : 8;
  // Run count and run length shrink with --quick: 4 runs of 3 frames instead of 8 runs of 6.
  const uint32_t stretch_frames = b.options.quick ? 3 : 6;
  // With nothing selected, nothing is exported and no buffers are made.
  if (b.selected.empty()) return;
  Result<Canvas*> made = createCanvas(b.allocator, export_width, export_height);
  Result<Surface*> surface_made = createSurface(b.allocator, export_width, export_height, Rgb8{0, 0, 0});
  uint8_t* rgb = b.allocator.allocArray<uint8_t>(uint64_t(export_frame_width) * export_frame_height * 3);
  if (!made || !surface_made || !rgb) {
    std::fprintf(stderr, "demo_bench: cannot make the export buffers\n");
    return;
  }
  Canvas& canvas = *made.value();
  Surface& surface = *surface_made.value();
  const size_t rgb_bytes = size_t(export_frame_width) * export_frame_height * 3;

  std::vector<double> render_ms, raster_ms, png_ms, png_bytes;
  bool rasterizer_built = true;
  int64_t start_all = nowNs();
  uint32_t n = 0;
  for (uint32_t i = 0; i < stretches * stretch_frames; ++i) {
    const uint32_t k = i / stretch_frames;
    // Index where the last run starts; run k starts at k * last_start / (stretches - 1), e.g. 100
    // frames and 8 runs of 6 give last_start 94 and starts 0, 13, 26 … 94.
    const size_t last_start = b.selected.size() > stretch_frames ? b.selected.size() - stretch_frames : 0;
    const size_t at = size_t(uint64_t(k) * last_start / std::max<uint32_t>(stretches - 1, 1));
    // Clamped for selections shorter than one run, so later frames repeat the last selected frame.
    const uint32_t f = b.selected[std::min(at + i % stretch_frames, b.selected.size() - 1)];
    // An untimed step of the frame before each run's first frame, as the existing comment above
    // explains.
    if (i % stretch_frames == 0 && f > 0) offlineStep(b, canvas, f - 1);
    int64_t t0 = nowNs();
    offlineStep(b, canvas, f);
    composeExportScreen(b.demo, canvas, surface);
    int64_t t1 = nowNs();
    // On the first frame the buffer is filled with 0xA5, so a rasterizeCells that writes nothing
    // leaves it unchanged and is detected.
    if (i == 0) std::memset(rgb, 0xA5, rgb_bytes);
    rasterizeCells(surface, rgb);
    int64_t t2 = nowNs();
    // A rasterizer that is not built yet leaves the buffer as it was.
    if (i == 0) rasterizer_built = std::any_of(rgb, rgb + rgb_bytes, [](uint8_t v) { return v != 0xA5; });
    // blockRasterize runs between t2 and t3, outside every reported stage, and raster_ms stays
    // empty in that case.
    if (!rasterizer_built) blockRasterize(surface, rgb);
    int64_t t3 = nowNs();
    unsigned char* png = nullptr;
    size_t png_size = 0;
    unsigned err = lodepng_encode24(&png, &png_size, rgb, export_frame_width, export_frame_height);
    int64_t t4 = nowNs();
    // The PNG buffer from lodepng is freed before err is checked; only its size is kept.
    std::free(png);
    if (err) {
      std::fprintf(stderr, "demo_bench: PNG encoding failed: %s\n", lodepng_error_text(err));
      break;
    }
    render_ms.push_back(double(t1 - t0) / 1e6);
    if (rasterizer_built) raster_ms.push_back(double(t2 - t1) / 1e6);
    png_ms.push_back(double(t4 - t3) / 1e6);
    png_bytes.push_back(double(png_size));
    ++n;
  }
  double wall_ms = msSince(start_all);
  double measured_ms = 0;
  for (auto* v : {&render_ms, &raster_ms, &png_ms})
    for (double x : *v) measured_ms += x;
  // Frames per second from the summed stage times, so the untimed warm-up steps are left out; wall
  // time is printed beside it.
  double fps = measured_ms > 0 ? double(n) * 1000.0 / measured_ms : NAN;

  std::printf("\nExport: %u frames in %u runs spread over the span, 1770 x 980, PNG encoded to memory (ms per frame)\n",
              n, stretches);
  std::printf("%-44s %6s %9s %9s %9s  %s\n", "step", "frames", "median", "worst", "share", "status");
  struct Stage {
    const char* name;
    const std::vector<double>* v;
    const char* status;
  };
  for (Stage p : {Stage{"render (frame step, composite)", &render_ms, ""},
                  Stage{"rasterizeCells", &raster_ms, rasterizer_built ? "" : "pending (not built yet)"},
                  Stage{"PNG encode (lodepng_encode24)", &png_ms, ""}}) {
    ReportRow row = timingRow("export", p.name, *p.v);
    double sum = 0;
    for (double x : *p.v) sum += x;
    row.ratio = measured_ms > 0 && !p.v->empty() ? sum / measured_ms : NAN;
    row.status = p.status;
    std::printf("%-44s %6llu %9.3f %9.3f %9.3f  %s\n", row.name.c_str(), static_cast<unsigned long long>(row.samples),
                row.median, row.worst, row.ratio, row.status.c_str());
    b.rows.push_back(row);
  }
  ReportRow speed;
  speed.section = "export";
  speed.name = "frames per second";
  speed.unit = "fps";
  speed.samples = n;
  speed.median = fps;
  speed.worst = NAN;
  speed.ratio = NAN;
  speed.status = rasterizer_built ? "" : "without rasterize";
  char est[96];
  // Whole-export estimate: total frames divided by fps, e.g. 5400 frames at 30 fps is about 180 s.
  std::snprintf(est, sizeof est, "whole export of %u frames ~%.0f s; median PNG %.1f kB", b.total_frames,
                std::isnan(fps) ? 0.0 : double(b.total_frames) / fps, medianOf(png_bytes) / 1024.0);
  std::printf("%-44s %6u %9.2f  (%s%s%s; wall %.1f s)\n", "export fps", n, fps, est,
              rasterizer_built ? "" : ", ", speed.status.c_str(), wall_ms / 1000.0);
  // The estimate is kept in the status so it reaches the CSV.
  speed.status = speed.status.empty() ? est : speed.status + "; " + est;
  b.rows.push_back(speed);

  b.allocator.release(rgb);
  destroySurface(&surface, b.allocator);
  destroyCanvas(&canvas);
}

// The first field of /proc/loadavg, the one-minute load average; NAN when the file cannot be read
// or parsed.
double loadAverage() {
  double v = NAN;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &v) != 1) v = NAN;
    std::fclose(f);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  Bench b;
  // A negative code means help was printed, which exits with 0.
  if (int rc = parseOptions(argc, argv, b.options); rc != 0) return rc < 0 ? 0 : rc;
  b.step = b.options.quick ? 16 : 4;
  b.passes = b.options.quick ? 1 : 3;
  std::string cpus;
  int available = 0;
  // Pinning comes before any work, so the row workers started later inherit the mask.
  if (!pinToCpus(b.options.threads, cpus, available)) {
    std::fprintf(stderr, "demo_bench: cannot pin to %d CPUs (this process may use %d)\n", b.options.threads,
                 available);
    return 1;
  }
  // The CSV path is checked before the long run so a bad path fails at once.
  if (b.options.csv && !csvWritable(b.options.csv)) {
    std::fprintf(stderr, "demo_bench: cannot write %s\n", b.options.csv);
    return 1;
  }
  // A filter that matches no scene name exits with 2 before any measuring.
  if (b.options.scene) {
    bool any = false;
    for (uint64_t s = 0; s < uint64_t(scene_count); ++s) any = any || nameMatches(b.options, s);
    if (!any) {
      std::fprintf(stderr, "demo_bench: no scene name contains '%s'\n", b.options.scene);
      return 2;
    }
  }

  // In fixed mode the clock reads fixed_time, which setTime sets for each frame.
  b.clock.fixed_mode = true;
  b.demo.allocator = &b.allocator;
  b.demo.clock = &b.clock;
  b.demo.overlay_hook = drawBinaryOverlay;
  b.demo.canvas_hook = noopCanvasHook;
  loadLogoImages();
  buildVoxelLogo();

  // Song length in seconds: beats × 60 / bpm plus the beat origin, e.g. 512 beats at 128 bpm with
  // origin 0 is 240 s, giving 14401 frames.
  float seconds = b.demo.song_beats * 60.0f / b.clock.bpm + b.clock.beat_origin;
  // Adding 1 includes the frame at the end time; max keeps at least one frame.
  b.total_frames = uint32_t(std::max(seconds * 60.0f + 1.0f, 1.0f));
  for (uint32_t f = 0; f < b.total_frames; ++f) {
    const TimelinePosition c = callsAt(b.clock, float(f) / 60.0f);
    bool keep = !b.options.scene;
    // A frame is kept when any scene that matches the filter draws at it.
    for (uint64_t s = 0; !keep && s < uint64_t(scene_count); ++s) keep = nameMatches(b.options, s) && callsScene(c, s);
    if (keep) b.selected.push_back(f);
  }

  std::printf("demo_bench: canvas %ux%u, %u frames (%.1f s), sampling every %dth frame\n", export_width, export_height,
              b.total_frames, double(seconds), b.step);
  std::printf("threads: %d (pinned to CPU %s; the row workers split rows over the CPUs they may use)\n",
              b.options.threads, cpus.c_str());
  std::printf("machine: %ld CPUs online, load average %.2f at start%s\n", sysconf(_SC_NPROCESSORS_ONLN),
              loadAverage(), b.options.scene ? "" : "");
  if (b.options.scene) std::printf("scene filter: '%s' (%zu frames)\n", b.options.scene, b.selected.size());

  int64_t start = nowNs();
  // The passes run in this order on one Demo; transition canvases made by stepFrame stay alive
  // until destroyTransitionCanvases at the end.
  benchScenes(b);
  benchTimeline(b);
  benchFlashes(b);
  benchExport(b);
  std::printf("\ndone in %.1f s, load average %.2f at the end\n", msSince(start) / 1000.0, loadAverage());

  if (b.options.csv) {
    // The CSV is written once, after every pass, from all collected rows.
    if (!writeCsv(b.options.csv, b.rows)) {
      std::fprintf(stderr, "demo_bench: cannot write %s\n", b.options.csv);
      return 1;
    }
    std::printf("wrote %s\n", b.options.csv);
  }
  destroyTransitionCanvases(b.demo);
  return 0;
}
