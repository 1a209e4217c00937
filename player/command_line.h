#pragma once
// The command line: the argument copy main keeps for the run, and the choice of mode as a pure
// function of the arguments, so every path can be checked without running a mode.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/allocator.h"
#include "engine/error.h"
#include "engine/maths.h"
#include "player/offline.h"

// The process arguments copied into one block; each view is followed by a terminating zero.
struct ArgumentList {
  std::string_view* items = nullptr;  // owned (with the text) by block; count entries
  uint64_t count = 0;
  void* block = nullptr;  // owned; from the allocator given to copyArguments
};

Result<ArgumentList> copyArguments(Allocator& allocator, int argc, const char* const* argv);
void freeArguments(ArgumentList& args, Allocator& allocator);

enum class Mode : uint8_t { live, shot, export_frames, card, message };

constexpr int32_t default_shot_width = 177;
constexpr int32_t default_shot_height = 98;
constexpr int32_t max_shot_side = 4096;
// Start beats beyond this many beats (or not finite) are refused as malformed.
constexpr float max_start_beat = 100000.0f;

struct Command {
  Mode mode = Mode::live;
  bool mute = false;                     // live
  uint32_t frames = 0;                   // shot
  const char* path = nullptr;            // shot, card: an argument, zero-terminated
  float start_beat = 0.0f;               // shot, export: as given
  float start_seconds = 0.0f;            // shot, export: start_beat in seconds
  int32_t width = default_shot_width;    // shot, 1 .. 4096
  int32_t height = default_shot_height;  // shot, 1 .. 4096
  uint32_t frame_limit = 0;              // export; 0 = the whole song
  TestCard card = TestCard::fonts;       // card
  std::string message;                   // message: the whole text for standard error
  int exit_status = 0;                   // message: the process exit status after it
};

// args[0] is the program name; every view must be followed by a terminating zero (as in an
// ArgumentList or a string literal). A malformed number gives InvalidCharacter or Overflow.
Result<Command> parseCommandLine(std::span<const std::string_view> args);
