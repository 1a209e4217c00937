/*
 * Builds the 6502 listing and a timed trace of its run at compile time, then exports both with the
 * title cards and two colour ramps. The trace steps and their start beats fill two arrays that
 * line up index for index. A static_assert checks each listing line's text length against a fixed
 * table. buildTrace throws during constant evaluation if its step count differs from
 * trace_step_count, so either mismatch stops the build.
 */
#include "assets/asm_reveal_tables.h"

namespace {

constexpr uint8_t none = 0xFF;

// Two steps into the loop, eleven passes of seven steps, each pass a quarter faster, then the
// final fetch of the terminator and the RTS. Starts add up in float, step after step.
struct Trace {
  std::array<TraceStep, trace_step_count> steps{};
  std::array<float, trace_step_count> starts{};
};

// Steps name listing rows: 3 LDX, 5 LDA msg,X, 6 BEQ, 7 the screen store (cell p), 8 LDA #$0E, 9
// the colour store (cell p), 10 INX, 11 BNE, 13 RTS. Eleven passes cover the eleven letters of
// HELLO WORLD, and 2 + 11 x 7 + 2 = 81 steps.
constexpr Trace buildTrace() {
  Trace t;
  uint32_t n = 0;
  float at = 0.0f;
  // Each start is the previous start plus after, but the first step starts at 0 whatever after is.
  // Example: step 1 starts at 0.55 and step 2 at 0.55 + 0.3714 = 0.9214.
  auto add = [&](uint8_t line, uint8_t screen, uint8_t colour, float after) {
    at = n == 0 ? 0.0f : at + after;
    t.steps[n] = {line, screen, colour};
    t.starts[n] = at;
    ++n;
  };
  add(3, none, none, 0.0f);
  add(5, none, none, 0.55f);
  float pace = 1.0f;  // 0.76 to the pass number
  for (uint8_t p = 0; p < 11; ++p) {
    // Pass 0 spaces its steps 0.3714 beats apart and pass 1 spaces them 0.2823 (0.3714 x 0.76).
    const float d = 0.37142857f * pace;
    add(6, none, none, d);
    add(7, p, none, d);
    add(8, none, none, d);
    add(9, none, p, d);
    add(10, none, none, d);
    add(11, none, none, d);
    add(5, none, none, d);
    pace *= 0.76f;
  }
  add(6, none, none, 0.4f);
  add(13, none, none, 0.56f);
  // The trace is evaluated as a constexpr, so this throw becomes a compile error.
  if (n != trace_step_count) throw "trace length differs";
  return t;
}

constexpr Trace trace = buildTrace();

// The expected character count of each listing line's source text, in listing order.
constexpr std::array<size_t, asm_line_count> source_lengths = {16, 25, 6,  8,  5,  11, 27, 26, 20, 25,
                                                               5,  25, 5, 22, 4, 27, 27, 27, 7};

constexpr bool lengthsMatch(const std::array<AsmLine, asm_line_count>& lines) {
  for (size_t i = 0; i < asm_line_count; ++i)
    if (lines[i].source.size() != source_lengths[i]) return false;
  return true;
}

}  // namespace

// Addresses follow the byte counts: LDA msg,X at $C002 takes three bytes, so BEQ sits at $C005.
// Its operand BD 13 C0 reads from $C013, where msg starts. BEQ's offset 0B counts from $C007 and
// lands on $C012 (RTS). BNE's F0 (-16) counts from $C012 and lands back on $C002 (loop).
constexpr std::array<AsmLine, asm_line_count> listing = {{
    {"; MY FIRST WORDS", "", "", 0, 0},
    {"* = $C000     ; SYS 49152", "", "", 0, 0},
    {"start:", "", "", 0, 0},
    {"  LDX #0", "A2 00", "", 0xC000, 1},
    {"loop:", "", "", 0, 0},
    {"  LDA msg,X", "BD 13 C0", "", 0xC002, 1},
    {"  BEQ done    ; 0TERMINATOR", "F0 0B", "", 0xC005, 1},
    {"  STA $0400,X ; SCREEN RAM", "9D 00 04", "", 0xC007, 1},
    {"  LDA #$0E    ; LBLU", "A9 0E", "", 0xC00A, 1},
    {"  STA $D800,X ; COLOR RAM", "9D 00 D8", "", 0xC00C, 1},
    {"  INX", "E8", "", 0xC00F, 1},
    {"  BNE loop    ; NEXT CHAR", "D0 F0", "", 0xC010, 1},
    {"done:", "", "", 0, 0},
    {"  RTS ; BACK TO READY.", "60", "", 0xC012, 1},
    {"msg:", "", "", 0, 0},
    {"!BYTE 8,5,12,12,15  ; HELLO", "08 05 0C 0C 0F", "HELLO", 0xC013, 1},
    {"!BYTE 32            ; SPACE", "20", "SPACE", 0xC018, 1},
    {"!BYTE 23,15,18,12,4 ; WORLD", "17 0F 12 0C 04", "WORLD", 0xC019, 1},
    {"!BYTE 0", "00", "", 0xC01E, 1},
}};
// Fails the build if an edit adds or drops characters in a line, including the spaces that align
// its comment.
static_assert(lengthsMatch(listing), "a listing line lost or gained characters");

const std::array<AsmLine, asm_line_count> asm_listing = listing;
const std::array<TraceStep, trace_step_count> trace_steps = trace.steps;
const std::array<float, trace_step_count> trace_starts = trace.starts;

// Symmetric about a pure white stop at 0.5: every other stop's colour repeats at 1 - position.
const ColorRamp chrome_ramp = {{
    {0.0f, {0.18f, 0.15f, 0.42f}},
    {0.11f, {0.30f, 0.27f, 0.60f}},
    {0.26f, {0.34f, 0.53f, 0.77f}},
    {0.37f, {0.42f, 0.78f, 0.84f}},
    {0.46f, {0.5f, 0.86f, 0.92f}},
    {0.49f, {0.68f, 0.94f, 1.0f}},
    {0.5f, {1.0f, 1.0f, 1.0f}},
    {0.51f, {0.68f, 0.94f, 1.0f}},
    {0.54f, {0.5f, 0.86f, 0.92f}},
    {0.63f, {0.42f, 0.78f, 0.84f}},
    {0.74f, {0.34f, 0.53f, 0.77f}},
    {0.89f, {0.30f, 0.27f, 0.60f}},
    {1.0f, {0.18f, 0.15f, 0.42f}},
}};

// Both first lines are 12 characters, and the first card has no accent.
const std::array<TitleCard, 2> title_cards = {{
    {"SO, FOR THIS", "SPECIAL DAY", "", 9.0f},
    {"LET ME SPEAK", "MY", "MOTHER TONGUE", 10.0f},
}};

const ColorRamp bit_row_ramp = {{
    {0.0f, {0.38f, 0.15f, 0.46f}},
    {0.12f, {0.46f, 0.30f, 0.76f}},
    {0.24f, {0.30f, 0.55f, 0.86f}},
    {0.35f, {0.35f, 0.85f, 0.82f}},
    {0.44f, {0.55f, 0.92f, 0.55f}},
    {0.49f, {0.72f, 1.0f, 0.78f}},
    {0.5f, {1.0f, 1.0f, 1.0f}},
    {0.51f, {0.72f, 1.0f, 0.78f}},
    {0.56f, {0.55f, 0.92f, 0.55f}},
    {0.65f, {0.35f, 0.85f, 0.82f}},
    {0.76f, {0.30f, 0.55f, 0.86f}},
    {0.88f, {0.46f, 0.30f, 0.76f}},
    {1.0f, {0.38f, 0.15f, 0.46f}},
}};
