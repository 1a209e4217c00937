#include "player/audio/audio.h"

// Placeholder until the miniaudio glue lands: no engine ever starts.
int32_t audio_init() { return -1; }
void audio_shutdown() {}
void audio_unload() {}
int32_t audio_play_memory(const void*, size_t, bool, float) { return -1; }
void audio_stop() {}
void audio_set_volume(float) {}
void audio_set_paused(bool) {}
uint8_t audio_is_loaded() { return 0; }
void audio_set_master_volume(float) {}
int32_t audio_get_time(float*) { return -1; }
void audio_seek(double) {}
