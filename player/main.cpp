#include <algorithm>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <sys/resource.h>

#include "engine/allocator.h"
#include "engine/error.h"
#include "engine/started_descriptors.h"
#include "engine/temp_files.h"
#include "player/audio/audio.h"
#include "player/clock.h"
#include "player/command_line.h"
#include "player/digit_overlay.h"
#include "player/live.h"
#include "player/messages.h"
#include "player/offline.h"
#include "player/pictures.h"
#include "player/quit_signals.h"
#include "player/sequencer.h"

#if __has_include("assets/soundtrack.h")
#include "assets/soundtrack.h"
#define DEMO_HAS_SOUNDTRACK 1
#else
#define DEMO_HAS_SOUNDTRACK 0
#endif

namespace {

constexpr rlim_t wanted_stack_bytes = rlim_t(16) << 20;

// Deep scene recursion and large frames on the main thread want more than the usual 8 MiB.
void raiseStackLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted_stack_bytes) {
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted_stack_bytes ? wanted_stack_bytes
                                                                                             : limit.rlim_max;
    setrlimit(RLIMIT_STACK, &limit);
  }
}

void ignorePipeSignal(int) {}

// A handler that does nothing (rather than SIG_IGN) so that a write to a closed pipe fails with
// EPIPE and reaches us as BrokenPipe instead of killing the process.
void installPipeHandler() {
  struct sigaction action {};
  action.sa_handler = ignorePipeSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

// Live play: the soundtrack drives the Clock when the audio engine starts, else the wall clock.
Status playLive(Allocator& allocator, Demo& demo, Clock& clock, bool mute) {
  uint8_t audio_enabled = 0;
  if (!mute && audio_init() == 0) {
    audio_enabled = 1;
    audio_set_master_volume(1.0f);
#if DEMO_HAS_SOUNDTRACK
    // A track that does not play leaves the time hook without a value: the wall clock takes over.
    (void)audio_play_memory(soundtrack_mp3, size_t(soundtrack_mp3_size), false, 1.0f);
#endif
    clock.time_hook = audioTimeHook;
    clock.seek_hook = audioSeekHook;
    clock.pause_hook = audioPauseHook;
    clock.hook_context = &audio_enabled;
  }
  Status result = runLive(allocator, demo);
  if (audio_enabled == 1) {
    audio_shutdown();
    audio_enabled = 0;
  }
  clock.time_hook = nullptr;
  clock.seek_hook = nullptr;
  clock.pause_hook = nullptr;
  clock.hook_context = nullptr;
  return result;
}

Status runCommand(Allocator& allocator, Demo& demo, Clock& clock, const Command& command) {
  // Any signal that ends the process while a file is being saved takes its temporary with it;
  // live play has its own handlers.
  if (command.mode == Mode::shot || command.mode == Mode::export_frames || command.mode == Mode::card) {
    int signals[std::size(quit_signals) + ending_signal_room];
    std::copy(std::begin(quit_signals), std::end(quit_signals), signals);
    const size_t count = std::size(quit_signals) + endingSignals(signals + std::size(quit_signals));
    removeTempFilesOnSignals(signals, count);
  }
  switch (command.mode) {
    case Mode::live: return playLive(allocator, demo, clock, command.mute);
    case Mode::shot:
      return runShot(allocator, demo, command.frames, command.path, command.start_seconds, command.width,
                     command.height);
    case Mode::export_frames: return runExport(allocator, demo, command.start_beat, command.frame_limit);
    case Mode::card: return writeTestCard(allocator, command.card, command.path);
    case Mode::message: printMessage(command.message); return {};
  }
  return {};
}

// The run itself; gives the exit status of a successful run (0, or 2 after a refused command
// line) or the error that ends it.
Result<int> demoMain(int argc, const char* const* argv) {
  GeneralAllocator allocator;
  Result<ArgumentList> copied = copyArguments(allocator, argc, argv);
  if (!copied) return copied.error();
  ArgumentList args = copied.value();

  Clock clock;
  Demo demo;
  demo.allocator = &allocator;
  demo.clock = &clock;
  demo.overlay_hook = drawBinaryOverlay;
  demo.canvas_hook = noopCanvasHook;

  loadLogoImages();
  buildVoxelLogo();

  Result<Command> command = parseCommandLine(std::span<const std::string_view>(args.items, args.count));
  Result<int> result = 0;
  if (!command) {
    result = command.error();
  } else {
    Status status = runCommand(allocator, demo, clock, command.value());
    if (!status) result = status.error();
    else if (command->mode == Mode::message) result = command->exit_status;
  }

  destroyTransitionCanvases(demo);
  freeArguments(args, allocator);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  noteStartedDescriptors();
  raiseStackLimit();
  installPipeHandler();
  Result<int> result = demoMain(argc, argv);
  if (!result) {
    // The live player has already explained a terminal that is too small.
    if (result.error() != Error::TerminalTooSmall)
      printMessage(std::string("error: ") + errorName(result.error()) + "\n");
    return 1;
  }
  return result.value();
}
