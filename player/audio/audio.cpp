#include "player/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "player/audio/miniaudio_setup.h"
#include "player/messages.h"

namespace {

// One engine and one sound per process. Main thread only; miniaudio's device thread sees the
// sound through miniaudio's own atomic fields.
struct AudioState {
  bool engine_ready = false;
  ma_engine engine;
  bool null_context_ready = false;  // the engine runs on null_context (no usable sound device)
  ma_context null_context;
  ma_decoder decoder;
  bool decoder_ready = false;
  ma_sound sound;
  bool sound_loaded = false;
};

AudioState state;

bool soundReady() { return state.engine_ready && state.sound_loaded; }

// ALSA reports every failed probe on standard error, which in live play is the terminal the
// picture is drawn on. Its handler is process-wide, so the library is opened once and kept open:
// miniaudio's own dlopen then finds it already quiet. Nothing is linked against ALSA.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  auto set_handler = reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler) set_handler(ignoreAlsaError);
}

// miniaudio unloads a server's library when that server does not answer, and JACK's library
// strands what its start-up allocated when unloaded; loaded here once, it stays for the process.
void keepJackLoaded() { dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); }

void prepareSoundServers() {
  static bool done = false;
  if (done) return;
  done = true;
  silenceAlsa();
  keepJackLoaded();
}

// The other sound servers' client libraries print when they find no server; while the devices
// are opened or closed, standard error points at /dev/null. The stderr lock keeps our own
// messages waiting rather than lost.
class QuietStderr {
 public:
  QuietStderr() : guard_(stderrLock()) {
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0 && dup2(null_fd, STDERR_FILENO) < 0) {
      close(saved_);
      saved_ = -1;
    }
    close(null_fd);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> guard_;
  int saved_ = -1;
};

}  // namespace

int32_t audio_init() {
  if (state.engine_ready) return 0;
  prepareSoundServers();
  QuietStderr quiet;
  ma_engine_config config = ma_engine_config_init();
  if (ma_engine_init(&config, &state.engine) != MA_SUCCESS) {
    // No usable sound device: play into the null device, silent but in real time, so the
    // track's position still drives the clock.
    ma_backend null_only[] = {ma_backend_null};
    if (ma_context_init(null_only, 1, nullptr, &state.null_context) != MA_SUCCESS) return -1;
    config.pContext = &state.null_context;
    if (ma_engine_init(&config, &state.engine) != MA_SUCCESS) {
      ma_context_uninit(&state.null_context);
      return -1;
    }
    state.null_context_ready = true;
  }
  state.engine_ready = true;
  return 0;
}

void audio_shutdown() {
  if (!state.engine_ready) return;
  audio_unload();
  QuietStderr quiet;
  ma_engine_uninit(&state.engine);
  state.engine_ready = false;
  if (state.null_context_ready) {
    ma_context_uninit(&state.null_context);
    state.null_context_ready = false;
  }
}

void audio_unload() {
  if (state.sound_loaded) {
    ma_sound_uninit(&state.sound);
    state.sound_loaded = false;
  }
  if (state.decoder_ready) {
    ma_decoder_uninit(&state.decoder);
    state.decoder_ready = false;
  }
}

int32_t audio_play_memory(const void* data, size_t size, bool loop, float volume) {
  if (!state.engine_ready) return -1;
  audio_unload();

  // Decoding straight to the engine's format makes the decoder's frame position the track position.
  ma_decoder_config decoder_config = ma_decoder_config_init(
      ma_format_f32, ma_engine_get_channels(&state.engine), ma_engine_get_sample_rate(&state.engine));
  if (ma_decoder_init_memory(data, size, &decoder_config, &state.decoder) != MA_SUCCESS) return -1;
  state.decoder_ready = true;

  ma_sound_config sound_config = ma_sound_config_init_2(&state.engine);
  sound_config.pDataSource = &state.decoder;
  sound_config.flags = MA_SOUND_FLAG_NO_SPATIALIZATION;
  if (ma_sound_init_ex(&state.engine, &sound_config, &state.sound) != MA_SUCCESS) {
    ma_decoder_uninit(&state.decoder);
    state.decoder_ready = false;
    return -1;
  }
  state.sound_loaded = true;
  ma_sound_set_looping(&state.sound, loop);
  ma_sound_set_volume(&state.sound, volume);
  ma_sound_start(&state.sound);
  return 0;
}

void audio_stop() {
  if (state.engine_ready) audio_unload();
}

void audio_set_volume(float volume) {
  if (soundReady()) ma_sound_set_volume(&state.sound, volume);
}

void audio_set_paused(bool paused) {
  if (!soundReady()) return;
  if (paused) {
    ma_sound_stop(&state.sound);
    return;
  }
  // A sound that has just reached its end counts as playing until the device thread stops it;
  // stopping it first lets the start rewind it instead of being ignored.
  if (ma_sound_at_end(&state.sound)) ma_sound_stop(&state.sound);
  ma_sound_start(&state.sound);
}

uint8_t audio_is_loaded() { return state.sound_loaded ? 1 : 0; }

void audio_set_master_volume(float volume) {
  if (state.engine_ready) ma_engine_set_volume(&state.engine, std::max(volume, 0.0f));
}

int32_t audio_get_time(float* out) {
  if (!soundReady()) return -1;
  *out = 0.0f;
  return ma_sound_get_cursor_in_seconds(&state.sound, out) == MA_SUCCESS ? 0 : -1;
}

void audio_seek(double seconds) {
  if (!soundReady() || !ma_sound_get_data_source(&state.sound)) return;
  double frame = double(ma_engine_get_sample_rate(&state.engine)) * std::fmax(0.0, seconds);
  // Past any real track, and not past what the frame counter can hold (an infinite seek).
  frame = std::min(frame, 9.0e18);
  ma_sound_seek_to_pcm_frame(&state.sound, ma_uint64(frame));
}
