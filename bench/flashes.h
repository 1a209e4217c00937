#pragma once
// Flash counting on presented pictures: a flash is a pair of opposing luminance changes, each over
// at least a quarter of the screen, as photosensitivity guidelines count them (at most 3 a second).
#include <cstdint>
#include <vector>

#include "engine/surface.h"

constexpr float flash_step = 0.1f;         // a pixel changes when its relative luminance moves this much
constexpr float flash_dark_limit = 0.8f;   // and the darker of its two values is below this
constexpr double flash_area = 0.25;        // share of the screen one change must cover
constexpr uint32_t flash_window = 60;      // frames: one second at 60 fps
constexpr int flash_target = 3;            // most flashes allowed in any window

// Relative luminance (0 to 1) of every pixel of an sRGB Surface, into out (width x height).
void relativeLuminance(const Surface& s, std::vector<float>& out);

// The change from one frame to the next: +1 when at least a quarter of the screen brightens by a
// step, -1 when at least a quarter darkens, the larger share when both, 0 otherwise.
int flashChange(const std::vector<float>& before, const std::vector<float>& after);

// Highest number of flashes among the changes of any run of `window` consecutive frames. changes[i]
// is the change into frame frames[i]; frames ascend, and a frame not listed makes no change.
int mostFlashes(const std::vector<uint32_t>& frames, const std::vector<int>& changes, uint32_t window);
