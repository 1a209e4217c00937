#pragma once
// The one way this program includes miniaudio: the same options in every translation unit, since
// they change the layout of miniaudio's records. Decoding WAV, FLAC and MP3; playback through
// PulseAudio, ALSA, JACK or the silent null device; nothing else.
#define MA_ENABLE_ONLY_SPECIFIC_BACKENDS
#define MA_ENABLE_PULSEAUDIO
#define MA_ENABLE_ALSA
#define MA_ENABLE_JACK
#define MA_ENABLE_NULL
#define MA_NO_ENCODING
#define MA_NO_GENERATION
#define MA_NO_RESOURCE_MANAGER

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <miniaudio.h>
#pragma GCC diagnostic pop
