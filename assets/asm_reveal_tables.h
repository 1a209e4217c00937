#pragma once
// Data of the asm reveal scene: the 6502 listing and its execution trace, the title cards, the
// instruction stream and the colour ramps of the chrome text and the bit rows.
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/color.h"

// A colour ramp's stop; ramps list them in ascending position.
struct RampStop {
  float position = 0;
  Color color;
};
using ColorRamp = std::array<RampStop, 13>;

// One line of the listing.
struct AsmLine {
  std::string_view source;      // as typed, runs of spaces included
  std::string_view bytes;       // hex pairs separated by single spaces; empty without code
  std::string_view annotation;  // the word a data line spells; empty otherwise
  uint16_t address = 0;         // of the line's first byte; 0 without code
  uint8_t has_code = 0;         // 1 when the line occupies memory
};

constexpr uint32_t asm_line_count = 19;
extern const std::array<AsmLine, asm_line_count> asm_listing;

// One step of the program's execution; 0xFF where the step writes no cell.
struct TraceStep {
  uint8_t line = 0xFF;
  uint8_t screen_cell = 0xFF;
  uint8_t color_cell = 0xFF;
};

constexpr uint32_t trace_step_count = 81;
extern const std::array<TraceStep, trace_step_count> trace_steps;
// Start of each step in beats from the start of execution.
extern const std::array<float, trace_step_count> trace_starts;
// Where the last step ends: it stays current from then on.
constexpr float trace_end = 12.454021f;

constexpr std::string_view screen_text = "HELLO WORLD";
extern const ColorRamp chrome_ramp;

struct TitleCard {
  std::string_view first_line;   // always 12 characters
  std::string_view second_line;  // empty: one row
  std::string_view accent;       // after the last row, in the accent colour
  float length = 0;              // beats
};

extern const std::array<TitleCard, 2> title_cards;
constexpr Color card_text{0.86f, 0.95f, 1.0f};
constexpr Color card_text_glow{0.22f, 0.52f, 0.95f};
constexpr Color card_accent{1.0f, 0.45f, 0.82f};
constexpr Color card_accent_glow{0.45f, 0.08f, 0.28f};

// 86 characters.
constexpr std::string_view stream_text =
    "LDA MSG,X    BEQ DONE    STA $0400,X    LDA #$0A    STA $D800,X    INX    BNE LOOP    ";
// 16 characters.
constexpr std::string_view scramble_glyphs = "0110100101$#01X0";
extern const ColorRamp bit_row_ramp;
