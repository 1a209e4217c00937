#pragma once
// Square light points with depth: a scene fills sprite_list from entry 0 each frame, keeping the
// count itself, then orders it far to near and draws it so nearer sprites overwrite farther ones.
#include <cstdint>

#include "engine/canvas.h"

struct Sprite {
  float x = 0, y = 0;  // centre in canvas pixels
  float size = 0;      // edge length in pixels; also sets the brightness
  float depth = 0;     // larger is farther
  Color color;
  Color glow;          // added to the glow plane
  float opacity = 1;   // 1 or more replaces the pixel's colour; below, blends toward it
};

constexpr uint32_t max_sprites = 8192;

// Written and read by one scene at a time on the main thread.
extern Sprite sprite_list[max_sprites];

// Appends s when count is below max_sprites (the sprite is dropped otherwise).
void appendSprite(uint32_t& count, const Sprite& s);
// Stable order of the first count entries by depth, farthest first; allocates nothing.
void orderSpriteList(uint32_t count);
void drawSprite(Canvas& canvas, const Sprite& s, float opacity);
// orderSpriteList, then drawSprite for every entry with its own opacity.
void drawSpriteList(Canvas& canvas, uint32_t count);
