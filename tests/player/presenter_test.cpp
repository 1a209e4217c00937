/*
 * Replays the presenter's escape-sequence output into a small virtual terminal and checks it
 * against the Surface it encodes. Each text cell stands for two pixel rows, drawn as half blocks
 * or as one glyph. Fixture owns the allocator, surface, screen and presenter; encode returns the
 * bytes written to the output buffer. The tests cover the full first frame, updates that send only
 * changed rows, the byte form of each cell kind, and random frames whose incremental result must
 * equal a fresh full redraw. They also cover rows resent after a frame is dropped, a full redraw
 * after a failed write, and the rollback of each failed allocation in createPresenter.
 */
#include "player/presenter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/failing_allocator.h"
#include "tests/support/pipe_reader.h"

namespace {

using Colour = std::optional<Rgb8>;  // empty: the terminal's default colour

// Just enough of a terminal to replay the presenter's bytes: cursor positioning, SGR reset and
// 24-bit colours, UTF-8 text. Anything else is a test failure.
class VirtualTerminal {
 public:
  // One character cell; an empty colour means the terminal's default.
  struct Cell {
    uint32_t ch = ' ';
    Colour fg, bg;
    bool operator==(const Cell&) const = default;
  };

  // Every cell starts as a space in default colours, matching a cleared terminal.
  VirtualTerminal(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows) {}

  const Cell& at(int x, int y) const { return cells_[size_t(y * columns_ + x)]; }
  bool operator==(const VirtualTerminal& o) const { return cells_ == o.cells_; }

  // Parses escape sequences and UTF-8 text; each decoded code point takes exactly one column, so
  // wide characters are not modelled.
  void feed(std::string_view in) {
    size_t i = 0;
    while (i < in.size()) {
      const uint8_t b = uint8_t(in[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, in.size());
        ASSERT_EQ(in[i + 1], '[') << "only CSI sequences expected";
        // The final byte of a CSI sequence lies in 0x40 to 0x7E; every byte before it is a
        // parameter.
        size_t k = i + 2;
        while (k < in.size() && (uint8_t(in[k]) < 0x40 || uint8_t(in[k]) > 0x7E)) ++k;
        ASSERT_LT(k, in.size()) << "unterminated sequence";
        csi(in.substr(i + 2, k - i - 2), in[k]);
        i = k + 1;
        continue;
      }
      ASSERT_GE(b, 0x20) << "control byte " << int(b);
      uint32_t cp = b;
      size_t n = 1;
      // The lead byte gives the length and its payload bits. For example, E2 96 84 gives 0x2 << 12
      // | 0x16 << 6 | 0x04 = 0x2584.
      if (b >= 0xF0) {
        cp = b & 0x07;
        n = 4;
      } else if (b >= 0xE0) {
        cp = b & 0x0F;
        n = 3;
      } else if (b >= 0xC0) {
        cp = b & 0x1F;
        n = 2;
      }
      ASSERT_LE(i + n, in.size());
      for (size_t j = 1; j < n; ++j) cp = (cp << 6) | (uint8_t(in[i + j]) & 0x3F);
      i += n;
      ASSERT_LT(x_, columns_) << "text past the right edge";
      ASSERT_LT(y_, rows_);
      cells_[size_t(y_ * columns_ + x_)] = Cell{cp, fg_, bg_};
      ++x_;
    }
  }

 private:
  // Splits the parameters on ';', where an empty field counts as 0: an empty string gives {0} and
  // ";5" gives {0, 5}.
  static std::vector<int> numbers(std::string_view p) {
    std::vector<int> out;
    int v = 0;
    bool any = false;
    for (char c : p) {
      if (c == ';') {
        out.push_back(any ? v : 0);
        v = 0;
        any = false;
      } else {
        v = v * 10 + (c - '0');
        any = true;
      }
    }
    out.push_back(any ? v : 0);
    return out;
  }

  void csi(std::string_view params, char final_byte) {
    const std::vector<int> n = numbers(params);
    if (final_byte == 'H') {
      ASSERT_EQ(n.size(), 2u);
      // CSI row;col H is 1-based; it is stored 0-based.
      y_ = n[0] - 1;
      x_ = n[1] - 1;
      return;
    }
    ASSERT_EQ(final_byte, 'm');
    // A lone 0, or no parameters at all, resets both colours to the default.
    if (n.size() == 1 && n[0] == 0) {
      fg_.reset();
      bg_.reset();
      return;
    }
    // Apart from a reset, only the 24-bit forms 38;2;r;g;b (foreground) and 48;2;r;g;b
    // (background) are accepted.
    ASSERT_EQ(n.size(), 5u);
    ASSERT_EQ(n[1], 2);
    const Rgb8 c{uint8_t(n[2]), uint8_t(n[3]), uint8_t(n[4])};
    if (n[0] == 38)
      fg_ = c;
    else if (n[0] == 48)
      bg_ = c;
    else
      FAIL() << "unexpected SGR " << n[0];
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  int x_ = 0, y_ = 0;
  Colour fg_, bg_;
};

// What a viewer sees in one cell: a glyph in a colour on a colour, or the two half-cell colours.
struct Look {
  uint32_t glyph = 0;
  Colour top, bottom;  // for a glyph: its colour and the colour behind it
  bool operator==(const Look&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Colour& c) {
  if (!c) return os << "default";
  return os << int(c->r) << "," << int(c->g) << "," << int(c->b);
}
std::ostream& operator<<(std::ostream& os, const Look& l) {
  return os << "{glyph " << l.glyph << " " << l.top << " / " << l.bottom << "}";
}

// A space shows its background in both halves. U+2580 puts the foreground on top and U+2584 puts
// it on the bottom, so different byte forms that look alike compare equal.
Look lookOfCell(const VirtualTerminal::Cell& c) {
  if (c.ch == ' ') return {0, c.bg, c.bg};
  if (c.ch == 0x2580) return {0, c.fg, c.bg};
  if (c.ch == 0x2584) return {0, c.bg, c.fg};
  return {c.ch, c.fg, c.bg};
}

// C0 controls, DEL, C1 controls, surrogates and values above 0x10FFFF are expected to come out as
// '?'.
uint32_t shownGlyph(uint32_t g) {
  const bool control = g < 0x20 || (g >= 0x7F && g < 0xA0);
  const bool scalar = g <= 0x10FFFF && !(g >= 0xD800 && g < 0xE000);
  return control || !scalar ? '?' : g;
}

// Text row r covers pixel rows 2r (ti) and 2r + 1 (bi). A glyph in the top pixel wins and takes
// the top colour as its foreground; a glyph only in the bottom pixel swaps the colours.
Look lookOfPixels(const Surface& s, uint64_t x, uint64_t text_row) {
  const uint64_t ti = 2 * text_row * s.width + x, bi = ti + s.width;
  const Rgb8 t = s.rgb[ti], b = s.rgb[bi];
  const uint32_t gt = s.glyphs[ti] & glyph_mask, gb = s.glyphs[bi] & glyph_mask;
  if (gt != 0 || gb != 0) {
    const Rgb8 fg = gt != 0 ? t : b, bg = gt != 0 ? b : t;
    const uint32_t g = shownGlyph(gt != 0 ? gt : gb);
    // A glyph that is a space looks the same as a plain cell in the background colour.
    if (g == ' ') return {0, bg, bg};
    return {g, fg, bg};
  }
  // A pixel with zero opacity shows the terminal's default colour.
  const bool top = s.opacity[ti] != 0, bottom = s.opacity[bi] != 0;
  return {0, top ? Colour(t) : Colour(), bottom ? Colour(b) : Colour()};
}

// The terminal shows exactly the Surface at the Screen's offsets.
void expectShows(const VirtualTerminal& vt, const Screen& screen) {
  const Surface& s = *screen.surface;
  for (uint64_t r = 0; r < s.height / 2; ++r)
    for (uint64_t x = 0; x < s.width; ++x) {
      // offset_y counts pixel rows, so it is halved to give the text row; an offset of 4 starts at
      // text row 2.
      const int tx = screen.offset_x + int(x), ty = screen.offset_y / 2 + int(r);
      ASSERT_EQ(lookOfCell(vt.at(tx, ty)), lookOfPixels(s, x, r)) << "cell " << x << "," << r;
    }
}

struct Fixture {
  GeneralAllocator alloc;
  Surface* surface = nullptr;
  Screen screen;
  Presenter* presenter = nullptr;

  // Passing -1 as the output fd gives a presenter with no writer, used only through encode.
  Fixture(uint64_t w, uint64_t h, int out_fd = -1, int32_t ox = 0, int32_t oy = 0) {
    surface = createSurface(alloc, w, h, Rgb8{0, 0, 0}).value();
    screen.surface = surface;
    screen.width = w;
    screen.height = h;
    screen.offset_x = ox;
    screen.offset_y = oy;
    presenter = createPresenter(alloc, *surface, out_fd).value();
  }
  // The presenter is destroyed before the surface it was built on; a live count of zero then
  // proves every allocation was returned.
  ~Fixture() {
    destroyPresenter(presenter);
    destroySurface(surface, alloc);
    EXPECT_EQ(alloc.live(), 0u);
  }
  std::string encode() {
    const uint64_t n = encodeScreen(*presenter, screen);
    return std::string(reinterpret_cast<const char*>(presenter->output_buffer), n);
  }
  // Every pixel becomes an opaque, glyph-free pixel of colour c, so each cell's two halves match.
  void fill(Rgb8 c) {
    for (uint64_t i = 0; i < surface->width * surface->height; ++i) {
      surface->rgb[i] = c;
      surface->opacity[i] = 255;
      surface->glyphs[i] = 0;
    }
  }
};

std::string fg(int r, int g, int b) {
  return "\x1b[38;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + "m";
}
std::string bg(int r, int g, int b) {
  return "\x1b[48;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + "m";
}
const std::string lower = "\xE2\x96\x84";

TEST(Presenter, FirstFrameSendsEveryRowThenNothingUnchanged) {
  // 98 pixel rows make 49 text rows. Both halves share one colour, so each cell is a space on that
  // background.
  Fixture f(177, 98);
  f.fill(Rgb8{10, 20, 30});
  const std::string first = f.encode();
  const std::string row0 = "\x1b[1;1H" + bg(10, 20, 30) + std::string(177, ' ') + "\x1b[0m";
  EXPECT_EQ(first.substr(0, row0.size()), row0);
  EXPECT_NE(first.find("\x1b[49;1H"), std::string::npos);
  EXPECT_EQ(f.presenter->stats.rows_emitted, 49u);
  // Nothing changed since the last frame, so no bytes are sent.
  EXPECT_EQ(f.encode(), "");
}

TEST(Presenter, OneChangedPixelSendsOnlyItsRow) {
  Fixture f(177, 98);
  f.fill(Rgb8{0, 0, 0});
  (void)f.encode();
  f.surface->rgb[7 * 177 + 4] = Rgb8{1, 1, 1};  // pixel row 7 is text row 3
  const std::string out = f.encode();
  // The output must begin with the move to 1-based row 4, text row 3.
  EXPECT_EQ(out.rfind("\x1b[4;1H", 0), 0u);
  // The search starts past the first cursor move, so any further 'H' would mean a second row was
  // sent.
  EXPECT_EQ(out.find("H", 7), std::string::npos);  // no second row
}

TEST(Presenter, CellEncodings) {
  struct Case {
    const char* what;
    Rgb8 top, bottom;
    uint8_t top_opacity, bottom_opacity;
    uint32_t top_glyph, bottom_glyph;
    std::string expected;  // the second of two equal cells at the start of a row
  };
  const Case cases[] = {
      {"same colours again: only the half block", {255, 0, 0}, {0, 0, 255}, 255, 255, 0, 0,
       bg(255, 0, 0) + fg(0, 0, 255) + lower + lower},
      {"transparent top: reset and foreground every time", {9, 9, 9}, {1, 2, 3}, 0, 255, 0, 0,
       "\x1b[0m" + fg(1, 2, 3) + lower + "\x1b[0m" + fg(1, 2, 3) + lower},
      {"transparent bottom: upper half block", {4, 5, 6}, {9, 9, 9}, 255, 0, 0, 0,
       "\x1b[0m" + fg(4, 5, 6) + "\xE2\x96\x80\x1b[0m" + fg(4, 5, 6) + "\xE2\x96\x80"},
      {"both transparent", {1, 1, 1}, {2, 2, 2}, 0, 0, 0, 0, "\x1b[0m \x1b[0m "},
      {"top glyph", {154, 224, 240}, {2, 6, 12}, 255, 255, 65, 0,
       fg(154, 224, 240) + bg(2, 6, 12) + "AA"},
      {"bottom glyph swaps the colours", {1, 2, 3}, {4, 5, 6}, 255, 255, 0, 0x263A,
       bg(1, 2, 3) + fg(4, 5, 6) + "\xE2\x98\xBA\xE2\x98\xBA"},
      {"surrogate glyph", {1, 1, 1}, {2, 2, 2}, 255, 255, 0xD800, 0, fg(1, 1, 1) + bg(2, 2, 2) + "??"},
      {"control glyph", {1, 1, 1}, {2, 2, 2}, 255, 255, 27, 0, fg(1, 1, 1) + bg(2, 2, 2) + "??"},
      {"four-byte glyph", {1, 1, 1}, {2, 2, 2}, 255, 255, 0x10348, 0,
       fg(1, 1, 1) + bg(2, 2, 2) + "\xF0\x90\x8D\x88\xF0\x90\x8D\x88"},
  };
  for (const Case& c : cases) {
    // A 2 x 2 surface is one text row of two identical cells, so each expected string shows the
    // first cell in full and the second without the colours it repeats.
    Fixture f(2, 2);
    for (int x = 0; x < 2; ++x) {
      f.surface->rgb[x] = c.top;
      f.surface->rgb[2 + x] = c.bottom;
      f.surface->opacity[x] = c.top_opacity;
      f.surface->opacity[2 + x] = c.bottom_opacity;
      f.surface->glyphs[x] = c.top_glyph;
      f.surface->glyphs[2 + x] = c.bottom_glyph;
    }
    EXPECT_EQ(f.encode(), "\x1b[1;1H" + c.expected + "\x1b[0m") << c.what;
  }
}

// On the first frame every row is written; later about one row in three is rewritten, leaving the
// others unchanged. An opacity of 1 counts as opaque. The glyph list includes a surrogate, a value
// above 0x10FFFF and a control byte so that replacement with '?' is exercised.
void randomFrame(Surface& s, std::mt19937& rng, bool every_row) {
  static const Rgb8 palette[] = {{0, 0, 0}, {255, 0, 0}, {10, 200, 30}, {7, 7, 7}};
  static const uint32_t glyphs[] = {'A', ' ', 0xE9, 0x2603, 0x10348, 0xD801, 0x110000, 7};
  const uint64_t rows = s.height / 2;
  for (uint64_t r = 0; r < rows; ++r) {
    if (!every_row && rng() % 3 != 0) continue;
    for (uint64_t i = 2 * r * s.width; i < 2 * (r + 1) * s.width; ++i) {
      s.rgb[i] = palette[rng() % 4];
      s.opacity[i] = rng() % 8 == 0 ? 0 : (rng() % 2 ? 1 : 255);
      s.glyphs[i] = rng() % 10 == 0 ? glyphs[rng() % 8] : 0;
    }
  }
}

TEST(Presenter, UpdatesLeaveTheSameScreenAsAFullRedraw) {
  std::mt19937 rng(20240611);
  // 23 x 14 pixels are 7 text rows, placed at column 3 and text row 2, inside a 30 x 12 terminal.
  Fixture f(23, 14, -1, 3, 4);
  VirtualTerminal incremental(30, 12);
  for (int frame = 0; frame < 300; ++frame) {
    randomFrame(*f.surface, rng, frame == 0);
    incremental.feed(f.encode());
    ASSERT_NO_FATAL_FAILURE(expectShows(incremental, f.screen)) << "frame " << frame;
    // Every 50 frames, a fresh presenter given the same pixels draws everything into a blank
    // terminal, and the whole grid must match the incremental one.
    if (frame % 50 == 49) {
      Fixture fresh(23, 14, -1, 3, 4);
      std::copy_n(f.surface->rgb, 23 * 14, fresh.surface->rgb);
      std::copy_n(f.surface->opacity, 23 * 14, fresh.surface->opacity);
      std::copy_n(f.surface->glyphs, 23 * 14, fresh.surface->glyphs);
      VirtualTerminal full(30, 12);
      full.feed(fresh.encode());
      EXPECT_TRUE(full == incremental) << "frame " << frame;
    }
  }
  // Checks that unchanged rows were skipped and repeated colours left out, so the match above is
  // not just the result of full redraws.
  EXPECT_GT(f.presenter->stats.rows_skipped, 0u);
  EXPECT_GT(f.presenter->stats.colours_elided, 0u);
}

TEST(Presenter, RowsOfADroppedFrameAreSentAgain) {
  PipeReader pipe_out;
  std::string all;
  {
    // 120 x 8 pixels are 4 text rows, written to the pipe's write end.
    Fixture f(120, 8, pipe_out.fds[1]);
    std::mt19937 rng(7);
    // Every row alone is larger than the pipe: the writer blocks on the first frame it takes.
    for (uint64_t i = 0; i < 120 * 8; ++i) f.surface->rgb[i] = Rgb8{uint8_t(i), uint8_t(i * 3), 9};
    presentScreen(*f.presenter, f.screen);
    // The writer is stuck on the first frame it took and holds one more: of three frames handed
    // over, one is dropped (the first or the second, as the threads meet) and its rows wait to
    // be sent again.
    bool dropped = false;
    // Records whether any of the 4 text rows is marked for resending; dropped stays true once set.
    const auto rowsWaiting = [&] {
      for (uint64_t r = 0; r < 4; ++r) dropped = dropped || f.presenter->row_resend[r] != 0;
    };
    f.surface->rgb[5] = Rgb8{1, 2, 3};  // text row 0 only
    presentScreen(*f.presenter, f.screen);
    rowsWaiting();
    f.surface->rgb[2 * 120 + 5] = Rgb8{4, 5, 6};  // text row 1 only: a waiting frame is replaced
    presentScreen(*f.presenter, f.screen);
    rowsWaiting();
    EXPECT_TRUE(dropped);
    pipe_out.start();
    settleFrameWriter(*f.presenter->frame_writer, -1);
    presentScreen(*f.presenter, f.screen);  // nothing changed, but lost rows go out again
    settleFrameWriter(*f.presenter->frame_writer, -1);
    // The presenter is destroyed before the captured bytes are replayed, and cleared so the
    // fixture does not destroy it a second time.
    destroyPresenter(f.presenter);
    f.presenter = nullptr;
    pipe_out.finish();
    VirtualTerminal vt(120, 4);
    vt.feed(pipe_out.data);
    expectShows(vt, f.screen);
  }
}

TEST(Presenter, FailedWriteMakesTheNextFrameAFullRedraw) {
  // Writing to a descriptor opened read-only fails, so the first frame's write goes wrong.
  const int read_only = open("/dev/null", O_RDONLY);
  {
    Fixture f(10, 6, read_only);
    presentScreen(*f.presenter, f.screen);
    settleFrameWriter(*f.presenter->frame_writer, -1);
    const uint64_t before = f.presenter->stats.rows_emitted;
    presentScreen(*f.presenter, f.screen);  // unchanged, but the terminal may show anything
    // 6 pixel rows make 3 text rows, so every row is sent again although no pixel changed.
    EXPECT_EQ(f.presenter->stats.rows_emitted - before, 3u);
  }
  close(read_only);
}

}  // namespace

namespace {

// Every step of createPresenter fails in turn, with and without its writer thread.
TEST(PresenterConstruction, EachFailedAllocationIsUndone) {
  GeneralAllocator surface_alloc;
  Surface* surface = createSurface(surface_alloc, 11, 6, Rgb8{}).value();
  const int null_fd = open("/dev/null", O_WRONLY);
  struct Case {
    int fd;
    int steps;
  };
  // Record, 3 previous-frame maps, output buffer, 2 row tables; the writer adds its record and
  // two buffers.
  for (const Case c : {Case{-1, 7}, Case{null_fd, 10}}) {
    FailingAllocator alloc;
    const int steps = failEachAllocation(
        alloc, [&](Allocator& a) { return createPresenter(a, *surface, c.fd); },
        [](Presenter* p) { destroyPresenter(p); });
    EXPECT_EQ(steps, c.steps) << "fd " << c.fd;
    EXPECT_EQ(alloc.inner.live(), 0u);
  }
  close(null_fd);
  destroySurface(surface, surface_alloc);
}

}  // namespace
