#pragma once
// The captions of earth + balloons and the chrome gradients the captions and greetings paint with.
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/color.h"
#include "engine/font.h"

struct GradientStop {
  float position;
  float r, g, b;
};

using Gradient = std::span<const GradientStop>;

// Ice blue, a white line at 0.5, rose below it.
extern const GradientStop gradient_ice_rose[14];

struct CaptionCard {
  std::string_view text = {};
  const Font* font = nullptr;  // always font_8x8
  std::string_view alt_text = {};  // shown from swap_beat on; may be empty
  uint64_t swap_index = {};  // the letter that differs
  Gradient gradient = {};  // may be empty
  float gradient_top = {}, gradient_bottom = {};  // canvas-height fractions of gradient positions 0 and 1
  float gradient_scale = {};  // contraction of the gradient around its middle
  float gradient_glow = {};  // share of the gradient colour added to the glow plane
  float shift_from = {}, shift_to = {};  // gradient offset at shift_start and at shift_end
  float shift_start = {}, shift_end = {};
  bool gradient_on = {};
  float start_beat = {}, duration = {};
  float x_anchor = {}, y_anchor = {};  // text centre x and text top y as canvas fractions
  Color color = {}, glow_color = {};
  float lift = {};  // pixels the caption rises over its life
  float backdrop_keep = {};  // brightness kept behind the text at full visibility
  uint32_t scale = {};
  float swap_beat = {};
  float cursor_from = {}, cursor_until = {};
  float cursor_period = {}, cursor_duty = {};
  Color cursor_color = {};
  float cursor_glow = {};
  float cursor_offset = {};  // character advances from the text end
  uint8_t has_cursor = {};
};

constexpr uint32_t caption_count = 5;
// GREETZ TO EVERY HUMAN, WHO EVER MADE, A MACHINE SING, SO MUCH SKY, COME WITH US.
extern const CaptionCard caption_cards[caption_count];
