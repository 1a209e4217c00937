#pragma once
// The ending's two blocks of centred statistics and credit lines: each line appears on its beat,
// flashes, counts its number up and sits on darkened boxes so it reads over the tunnel.
#include <cstdint>
#include <string_view>

#include "engine/canvas.h"

enum class StatKind : uint8_t {
  none = 0,
  pixels = 1,
  frames = 2,
  beats = 3,
  grid = 4,
  code_lines = 5,
  prompts = 6,
  sessions = 7,
  beats_left = 8,
  one = 9,
};

struct StatLine {
  std::string_view prefix;
  std::string_view suffix;
  std::string_view highlight;  // a word of prefix in its own colours; empty: none
  float appear_at;             // ending beat the line begins to appear
  uint32_t row;                // slot in the block, 0 at the top
  Color color;
  Color glow;
  Color highlight_color;
  Color highlight_glow;
  uint8_t kind;  // a StatKind in the low 4 bits
};

constexpr int stat_block_lines = 6;
extern const StatLine stat_lines_first[stat_block_lines];   // laid out in 6 slots
extern const StatLine stat_lines_second[stat_block_lines];  // laid out in 7 slots, slot 2 empty

// Room for 2^64 - 1 with separators (26 characters) and a terminator.
constexpr int grouped_buffer_size = 27;
std::string_view formatGrouped(char (&buffer)[grouped_buffer_size], uint64_t value, bool grouped);

// The number a line shows for its kind, age (ending beats since it appeared) and global beat.
std::string_view statNumberText(char (&buffer)[grouped_buffer_size], uint8_t kind, uint32_t width,
                                uint32_t height, uint64_t frames, bool compact, float age, float beat);
// The 8x11 font when the widest line fits min(width, 177) and the slots fit the height; else 5x7.
bool statBlockUsesLargeFont(const StatLine (&lines)[stat_block_lines], int32_t rows, uint32_t width,
                            uint32_t height);

// Multiplies colour and glow by factor in the box behind each non-space character.
void dimBehindText(bool large, Canvas& canvas, std::string_view text, int32_t x, int32_t y, float factor);

// One block of six lines in rows slots; compact drops the thousands separators; e is the ending's
// beat, beat the global one.
void drawStatLines(Canvas& canvas, const StatLine (&lines)[stat_block_lines], int32_t rows, uint64_t frames,
                   bool compact, float alpha, float e, float beat);
