/*
 * Turns the argument list into a Command. `--export` and `--shot` are checked first. Then a single
 * argument after the program name means live play. Then `--meta`, `--font` or `--fonts` followed
 * by a path selects a test card, and anything else falls back to live play. A malformed number
 * returns the parser's error. A bad size or a `--shot` that is too short becomes a message command
 * with exit status 2. `copyArguments` packs the views and their texts into one allocation, which
 * `freeArguments` releases.
 */
#include "player/command_line.h"

#include <cmath>
#include <cstring>

#include "player/messages.h"
#include "player/numbers.h"

namespace {

constexpr std::string_view shot_usage = "usage: demo --shot <frames> <out.png> [start_beat] [WxH]\n";

// The usage-error status: a refused command line must not look like a success to a script.
constexpr int usage_status = 2;

// The start beat into c, and the time it stands for.
Status parseStart(std::string_view text, Command& c) {
  Result<float> beat = parseF32(text);
  if (!beat) return beat.error();
  // nan, inf and absurd beats would reach the timeline and the frame count as garbage.
  if (!std::isfinite(beat.value()) || std::fabs(beat.value()) > max_start_beat) return Error::InvalidCharacter;
  c.start_beat = beat.value();
  c.start_seconds = beat.value() * seconds_per_beat;
  return {};
}

// A bad size becomes a message rather than an error so the text can quote the argument; control
// bytes are escaped so the argument's bytes cannot act on the terminal.
Command badSize(std::string_view text) {
  Command c;
  c.mode = Mode::message;
  c.message = "bad size '" + escapeControlBytes(text) + "' (want WxH, e.g. 177x98)\n";
  c.exit_status = usage_status;
  return c;
}

// Reached only with at least four arguments, so args[2] and args[3] exist; storing args[3].data()
// as a C string relies on each view being followed by a terminating zero.
Result<Command> parseShot(std::span<const std::string_view> args) {
  Command c;
  c.mode = Mode::shot;
  Result<uint32_t> frames = parseU32(args[2]);
  if (!frames) return frames.error();
  c.frames = frames.value();
  c.path = args[3].data();
  if (args.size() > 4) {
    if (Status st = parseStart(args[4], c); !st) return st.error();
  }
  if (args.size() > 5) {
    std::string_view size = args[5];
    // For example "177x98" splits at index 3 into "177" and "98"; text with no 'x' is a bad size.
    size_t x = size.find('x');
    if (x == std::string_view::npos) return badSize(size);
    Result<int32_t> w = parseI32(size.substr(0, x));
    if (!w) return w.error();
    Result<int32_t> h = parseI32(size.substr(x + 1));
    if (!h) return h.error();
    // Bounded so that every plane of the canvas and the 6x enlarged picture stay allocatable.
    if (w.value() < 1 || w.value() > max_shot_side || h.value() < 1 || h.value() > max_shot_side)
      return badSize(size);
    c.width = w.value();
    c.height = h.value();
  }
  return c;
}

Result<Command> parseExport(std::span<const std::string_view> args) {
  Command c;
  c.mode = Mode::export_frames;
  if (args.size() > 2) {
    if (Status st = parseStart(args[2], c); !st) return st.error();
  }
  if (args.size() > 3) {
    Result<uint32_t> limit = parseU32(args[3]);
    if (!limit) return limit.error();
    c.frame_limit = limit.value();
  }
  return c;
}

Command live(std::span<const std::string_view> args) {
  Command c;
  c.mode = Mode::live;
  // `--mute` anywhere after the program name sets mute; every other argument is ignored here.
  for (size_t i = 1; i < args.size(); ++i) c.mute |= args[i] == "--mute";
  return c;
}

}  // namespace

Result<ArgumentList> copyArguments(Allocator& allocator, int argc, const char* const* argv) {
  ArgumentList list;
  const uint64_t count = argc > 0 ? uint64_t(argc) : 0;
  uint64_t bytes = 0;
  // The total is the views plus each text with its terminator; any overflow while summing is
  // reported as OutOfMemory.
  if (__builtin_mul_overflow(count, uint64_t(sizeof(std::string_view)), &bytes)) return Error::OutOfMemory;
  for (uint64_t i = 0; i < count; ++i)
    if (__builtin_add_overflow(bytes, uint64_t(std::strlen(argv[i])) + 1, &bytes)) return Error::OutOfMemory;
  // With no arguments the total is 0, but one byte is still allocated so the block is non-null and
  // a failure means only that the allocation failed.
  char* block = allocator.allocArray<char>(bytes == 0 ? 1 : bytes);
  if (!block) return Error::OutOfMemory;
  // Views first (the block is 64-byte aligned), the zero-terminated texts after them.
  auto* items = reinterpret_cast<std::string_view*>(block);
  char* text = block + count * sizeof(std::string_view);
  for (uint64_t i = 0; i < count; ++i) {
    size_t len = std::strlen(argv[i]);
    std::memcpy(text, argv[i], len + 1);
    // The block is raw bytes, so each view is constructed in place.
    new (&items[i]) std::string_view(text, len);
    text += len + 1;
  }
  list.items = items;
  list.count = count;
  list.block = block;
  return list;
}

void freeArguments(ArgumentList& args, Allocator& allocator) {
  allocator.release(args.block);
  // The list is reset so its views are not read after the block is released.
  args = ArgumentList{};
}

Result<Command> parseCommandLine(std::span<const std::string_view> args) {
  const size_t n = args.size();
  if (n >= 2 && args[1] == "--export") return parseExport(args);
  if (n >= 2 && args[1] == "--shot") {
    if (n >= 4) return parseShot(args);
    Command c;
    c.mode = Mode::message;
    c.message = std::string(shot_usage);
    c.exit_status = usage_status;
    return c;
  }
  // Exactly one argument after the name always means live play, even a card flag, since a card
  // needs its path.
  if (n == 2) return live(args);
  if (n >= 3) {
    const std::string_view first = args[1];
    TestCard card{};
    bool is_card = true;
    if (first == "--meta") card = TestCard::meta;
    else if (first == "--font") card = TestCard::font;
    else if (first == "--fonts") card = TestCard::fonts;
    else is_card = false;
    if (is_card) {
      Command c;
      c.mode = Mode::card;
      c.card = card;
      c.path = args[2].data();
      return c;
    }
  }
  return live(args);
}
