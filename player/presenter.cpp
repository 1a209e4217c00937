/*
 * Encodes a Surface into terminal escape text and keeps track of what the terminal has been sent,
 * so each frame carries only the text rows that changed or were lost. Each text row covers two
 * pixel rows. encodeRow writes one cell per column, picking a glyph, a space, upper_half or
 * lower_half, and it leaves out any colour sequence the Pen already knows. rowUnchanged compares a
 * row against the prev_ arrays and copyRow updates them. encodeScreen runs over all rows into
 * output_buffer. presentScreen first reads the writer's failures and progress, then encodes and
 * hands the bytes over, and it marks for resending the rows a dropped frame carried.
 */
#include "player/presenter.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace {

// Decimal text of one byte value: length digits, with no leading zeros. The fourth byte lets
// putByte always copy a fixed four.
struct Decimal {
  char text[4];
  uint8_t length;
};

// Built at compile time: 7 gives "7" with length 1, 42 gives "42" with length 2, and 255 gives
// "255" with length 3.
constexpr std::array<Decimal, 256> makeDecimals() {
  std::array<Decimal, 256> t{};
  for (int v = 0; v < 256; ++v) {
    Decimal d{};
    if (v >= 100) d.text[d.length++] = char('0' + v / 100);
    if (v >= 10) d.text[d.length++] = char('0' + v / 10 % 10);
    d.text[d.length++] = char('0' + v % 10);
    t[size_t(v)] = d;
  }
  return t;
}

constexpr std::array<Decimal, 256> decimals = makeDecimals();

inline uint8_t* putBytes(uint8_t* o, const char* s, size_t n) {
  std::memcpy(o, s, n);
  return o + n;
}

// Always writes four bytes but advances only past the digits, so the output needs room for four.
// The next write covers the extra bytes.
inline uint8_t* putByte(uint8_t* o, uint8_t v) {
  const Decimal& d = decimals[v];
  std::memcpy(o, d.text, 4);  // the table entry is 4 bytes; only length of them count
  return o + d.length;
}

// Digits are gathered lowest first and written back in reverse: 1234 collects 4, 3, 2, 1 and
// writes "1234". The do-while makes 0 give "0". Twenty places hold the largest uint64_t.
inline uint8_t* putNumber(uint8_t* o, uint64_t v) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *o++ = uint8_t(digits[--n]);
  return o;
}

// "\e[38;2;R;G;Bm" (foreground) or "\e[48;2;R;G;Bm" (background).
inline uint8_t* putColour(uint8_t* o, bool foreground, Rgb8 c) {
  // Both prefixes are seven bytes, so a sequence with three-digit channels is at most 19 bytes.
  // Two colours plus a four-byte glyph make the 42 bytes a cell may cost.
  o = putBytes(o, foreground ? "\x1b[38;2;" : "\x1b[48;2;", 7);
  o = putByte(o, c.r);
  *o++ = ';';
  o = putByte(o, c.g);
  *o++ = ';';
  o = putByte(o, c.b);
  *o++ = 'm';
  return o;
}

// A glyph as UTF-8. Values that are no Unicode scalar value, and control characters, which
// would move the terminal's cursor and shift the rest of the row, are shown as "?".
inline uint8_t* putGlyph(uint8_t* o, uint32_t g) {
  // Surrogates and values above 0x10FFFF are turned away here, so the branches below only ever see
  // valid scalar values and write one to four bytes.
  if (g < 0x20 || (g >= 0x7F && g < 0xA0) || (g >= 0xD800 && g < 0xE000) || g > 0x10FFFF) {
    *o++ = '?';
  } else if (g < 0x80) {
    *o++ = uint8_t(g);
  } else if (g < 0x800) {
    *o++ = uint8_t(0xC0 | (g >> 6));
    *o++ = uint8_t(0x80 | (g & 0x3F));
  } else if (g < 0x10000) {
    *o++ = uint8_t(0xE0 | (g >> 12));
    *o++ = uint8_t(0x80 | ((g >> 6) & 0x3F));
    *o++ = uint8_t(0x80 | (g & 0x3F));
  } else {
    *o++ = uint8_t(0xF0 | (g >> 18));
    *o++ = uint8_t(0x80 | ((g >> 12) & 0x3F));
    *o++ = uint8_t(0x80 | ((g >> 6) & 0x3F));
    *o++ = uint8_t(0x80 | (g & 0x3F));
  }
  return o;
}

// Sets a black background before erasing, so the erased screen, margins included, is black. It
// then resets.
constexpr char clear_sequence[] = "\x1b[48;2;0;0;0m\x1b[2J\x1b[0m";
constexpr char upper_half[] = "\xE2\x96\x80";
constexpr char lower_half[] = "\xE2\x96\x84";

// Colour state along one row: sequences are left out while the colour stays known.
struct Pen {
  // Whether fg holds the terminal's current foreground. It is false after a reset or a new row,
  // which forces the next colour out.
  bool fg_known = false;
  bool bg_known = false;
  Rgb8 fg{};
  Rgb8 bg{};
  // Gathered over one frame and added into PresenterStats by encodeScreen.
  uint64_t emitted = 0;
  uint64_t elided = 0;

  uint8_t* foreground(uint8_t* o, Rgb8 c) {
    if (fg_known && fg == c) {
      ++elided;
      return o;
    }
    fg_known = true;
    fg = c;
    ++emitted;
    return putColour(o, true, c);
  }
  uint8_t* background(uint8_t* o, Rgb8 c) {
    if (bg_known && bg == c) {
      ++elided;
      return o;
    }
    bg_known = true;
    bg = c;
    ++emitted;
    return putColour(o, false, c);
  }
  // After "\e[0m": the foreground is set anew, always, and no background is known.
  uint8_t* resetTo(uint8_t* o, Rgb8 c) {
    o = putBytes(o, "\x1b[0m", 4);
    // The foreground stays known because it is written right after the reset.
    fg_known = true;
    fg = c;
    bg_known = false;
    ++emitted;
    return putColour(o, true, c);
  }
};

// Compares the 2 * width pixels that start at first with the prev_ arrays. Glyphs are masked with
// glyph_mask the way copyRow stores them, so bits outside the mask never count as a change.
bool rowUnchanged(const Presenter& p, const Surface& s, uint64_t first) {
  const uint64_t n = 2 * p.width;
  if (std::memcmp(s.rgb + first, p.prev_rgb + first, n * sizeof(Rgb8)) != 0) return false;
  if (std::memcmp(s.opacity + first, p.prev_opacity + first, n) != 0) return false;
  for (uint64_t i = first; i < first + n; ++i)
    if ((s.glyphs[i] & glyph_mask) != p.prev_glyphs[i]) return false;
  return true;
}

// top indexes the upper pixel row, and its pixel c pairs with the one w further on. Every path
// writes its colours through the pen, which must be fresh for the row.
uint8_t* encodeRow(uint8_t* o, const Surface& s, uint64_t top, Pen& pen) {
  const uint64_t w = s.width;
  for (uint64_t c = 0; c < w; ++c) {
    const uint64_t ti = top + c, bi = top + w + c;
    const Rgb8 t = s.rgb[ti], b = s.rgb[bi];
    const uint32_t gt = s.glyphs[ti] & glyph_mask, gb = s.glyphs[bi] & glyph_mask;
    // A glyph in the upper pixel wins and is drawn in the upper colour over the lower one. A glyph
    // only in the lower pixel swaps the roles, with the upper colour as background.
    if (gt != 0) {
      o = pen.foreground(o, t);
      o = pen.background(o, b);
      o = putGlyph(o, gt);
    } else if (gb != 0) {
      o = pen.background(o, t);
      o = pen.foreground(o, b);
      o = putGlyph(o, gb);
    } else if (s.opacity[ti] == 0 && s.opacity[bi] == 0) {
      o = putBytes(o, "\x1b[0m ", 5);
      pen.fg_known = pen.bg_known = false;
    } else if (s.opacity[ti] == 0) {
      o = pen.resetTo(o, b);
      o = putBytes(o, lower_half, 3);
    } else if (s.opacity[bi] == 0) {
      o = pen.resetTo(o, t);
      o = putBytes(o, upper_half, 3);
    } else if (t == b) {
      o = pen.background(o, t);
      *o++ = ' ';
    } else {
      // Two colours: the upper one as background and the lower one as lower_half's foreground.
      o = pen.background(o, t);
      o = pen.foreground(o, b);
      o = putBytes(o, lower_half, 3);
    }
  }
  // The trailing reset keeps this row's colours from spilling past its end.
  return putBytes(o, "\x1b[0m", 4);
}

// Runs right after a row is encoded, so the next rowUnchanged compares against exactly what was
// sent.
void copyRow(Presenter& p, const Surface& s, uint64_t first) {
  const uint64_t n = 2 * p.width;
  std::memcpy(p.prev_rgb + first, s.rgb + first, n * sizeof(Rgb8));
  std::memcpy(p.prev_opacity + first, s.opacity + first, n);
  for (uint64_t i = first; i < first + n; ++i) p.prev_glyphs[i] = s.glyphs[i] & glyph_mask;
}

// Shared by createPresenter's failure paths and by destroyPresenter. The Presenter itself goes
// last, because its fields name the parts.
void releaseParts(Presenter* p) {
  Allocator& a = *p->allocator;
  destroyFrameWriter(p->frame_writer);
  a.release(p->row_resend);
  a.release(p->row_frame);
  a.release(p->prev_rgb);
  a.release(p->prev_opacity);
  a.release(p->prev_glyphs);
  a.release(p->output_buffer);
  a.destroy(p);
}

}  // namespace

Result<Presenter*> createPresenter(Allocator& allocator, const Surface& surface, int out_fd,
                                   FrameWriteMark* write_mark) {
  const uint64_t w = surface.width, h = surface.height;
  // Keeps each side to five digits, which the buffer sizing and the per-row room check assume.
  if (w > 65535 || h > 65535) return Error::OutOfMemory;
  Presenter* p = allocator.create<Presenter>();
  if (!p) return Error::OutOfMemory;
  p->allocator = &allocator;
  p->width = w;
  p->height = h;
  // An odd height leaves its last pixel row out of every text row. For 80 by 48 this gives 24 rows
  // and a capacity of 24*80*56 + 48*24 + 64 = 108736 bytes.
  const uint64_t pixels = w * h, rows = h / 2;
  // A cell costs at most 42 bytes and a row's cursor move and reset at most 22 with five-digit
  // positions, well inside this room.
  p->output_capacity = rows * w * 56 + h * 24 + 64;
  p->prev_rgb = allocator.allocArray<Rgb8>(pixels);
  p->prev_opacity = allocator.allocArray<uint8_t>(pixels);
  p->prev_glyphs = allocator.allocArray<uint32_t>(pixels);
  p->output_buffer = allocator.allocArray<uint8_t>(p->output_capacity);
  p->row_frame = allocator.allocArray<uint64_t>(rows + 1);
  p->row_resend = allocator.allocArray<uint8_t>(rows + 1);
  if (!p->prev_rgb || !p->prev_opacity || !p->prev_glyphs || !p->output_buffer || !p->row_frame ||
      !p->row_resend) {
    releaseParts(p);
    return Error::OutOfMemory;
  }
  // The zeroed previous state never decides the first frame: full_redraw sends every row whatever
  // it holds.
  std::fill_n(p->prev_rgb, pixels, Rgb8{});
  std::memset(p->prev_opacity, 0, pixels);
  std::memset(p->prev_glyphs, 0, pixels * sizeof(uint32_t));
  std::memset(p->row_frame, 0, (rows + 1) * sizeof(uint64_t));
  std::memset(p->row_resend, 0, rows + 1);
  p->full_redraw = true;
  // Without a descriptor nothing is written: presentScreen returns right after encoding.
  if (out_fd >= 0) {
    Result<FrameWriter*> writer = createFrameWriter(allocator, p->output_capacity, out_fd, write_mark);
    if (!writer) {
      releaseParts(p);
      return writer.error();
    }
    p->frame_writer = writer.value();
  }
  return p;
}

uint64_t encodeScreen(Presenter& p, const Screen& screen) {
  const Surface& s = *screen.surface;
  uint8_t* const start = p.output_buffer;
  uint8_t* o = start;
  // A Surface of another size fits neither the prev_ arrays nor the buffer, so nothing is encoded
  // and only output_length changes.
  if (s.width != p.width || s.height != p.height) {
    p.output_length = 0;
    return 0;
  }
  const uint64_t rows = p.height / 2;
  const uint64_t column = uint64_t(int64_t(screen.offset_x) + 1);
  // The hand-over number presentScreen will give this frame. It is kept in row_frame and
  // clear_frame so a later drop or write can be matched to it.
  const uint64_t next_frame = p.frames_handed + 1;
  // The cancel byte ends a sequence that a cut frame left open, so that it swallows nothing here.
  if (p.after_cut) *o++ = 0x18;
  p.after_cut = false;
  // The clear blanks every row on the terminal, so all rows must follow it.
  if (p.clear_owed) {
    o = putBytes(o, clear_sequence, sizeof clear_sequence - 1);
    p.clear_owed = false;
    p.clear_frame = next_frame;
    p.full_redraw = true;
  }
  Pen pen;
  for (uint64_t r = 0; r < rows; ++r) {
    const uint64_t first = 2 * r * p.width;
    // Rows flagged after a dropped frame go out even when their pixels match.
    if (!p.full_redraw && !p.row_resend[r] && rowUnchanged(p, s, first)) {
      ++p.stats.rows_skipped;
      continue;
    }
    // Room for the worst row: 42 bytes a cell, and the cursor move and reset.
    assert(p.output_capacity - uint64_t(o - start) >= p.width * 42 + 64);
    o = putBytes(o, "\x1b[", 2);
    o = putNumber(o, uint64_t(int64_t(screen.offset_y / 2) + 1 + int64_t(r)));
    *o++ = ';';
    o = putNumber(o, column);
    *o++ = 'H';
    // The previous row ended in a reset, so no colour is known when this one starts.
    pen.fg_known = pen.bg_known = false;
    o = encodeRow(o, s, first, pen);
    copyRow(p, s, first);
    p.row_resend[r] = 0;
    p.row_frame[r] = next_frame;
    ++p.stats.rows_emitted;
  }
  // A failed write or an owed clear sets this again.
  p.full_redraw = false;
  p.output_length = uint64_t(o - start);
  p.stats.colours_emitted += pen.emitted;
  p.stats.colours_elided += pen.elided;
  ++p.stats.frames;
  p.stats.bytes += p.output_length;
  p.stats.last_bytes = p.output_length;
  return p.output_length;
}

// The writer's state is read before encoding, so this very frame can carry the cancel byte, the
// clear and a full redraw.
void presentScreen(Presenter& p, const Screen& screen) {
  if (p.frame_writer) {
    const bool failed = takeWriteFailure(*p.frame_writer);
    if (failed) {
      p.full_redraw = true;
      p.after_cut = true;
    }
    // A frame cut since the last look may have been the one with the clear: it is sent again.
    if (p.clear_frame != 0 && failed) {
      p.clear_owed = true;
      p.clear_frame = 0;
    } else if (p.clear_frame != 0 && lastFrameWritten(*p.frame_writer) >= p.clear_frame) {
      p.clear_frame = 0;
    }
  }
  const uint64_t n = encodeScreen(p, screen);
  // When nothing is encoded, nothing is handed over and frames_handed stays put, which matches the
  // next_frame that encodeScreen used.
  if (n == 0 || !p.frame_writer) return;
  const uint64_t frame = ++p.frames_handed;
  const HandOver h = handOverFrame(*p.frame_writer, p.output_buffer, n, frame);
  if (!h.dropped) return;
  // The lost frame carried the clear, so it is owed again and the next frame starts with it.
  if (h.dropped_frame == p.clear_frame) {
    p.clear_owed = true;
    p.clear_frame = 0;
  }
  // Rows that only the dropped frame carried never reached the terminal.
  const uint64_t rows = p.height / 2;
  // A row sent again in a later frame has a newer row_frame and is not flagged.
  for (uint64_t r = 0; r < rows; ++r)
    if (p.row_frame[r] == h.dropped_frame) p.row_resend[r] = 1;
}

// A null presenter does nothing.
void destroyPresenter(Presenter* p) {
  if (p) releaseParts(p);
}
