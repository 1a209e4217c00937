#pragma once
// Music playback over miniaudio: plain functions, main thread only, 0 for success and -1 for failure.
#include <cstddef>
#include <cstdint>

int32_t audio_init();
void audio_shutdown();
void audio_unload();
int32_t audio_play_memory(const void* data, size_t size, bool loop, float volume);
void audio_stop();
void audio_set_volume(float volume);
void audio_set_paused(bool paused);
uint8_t audio_is_loaded();
void audio_set_master_volume(float volume);
int32_t audio_get_time(float* out);
void audio_seek(double seconds);
