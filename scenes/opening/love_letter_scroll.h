#pragma once
// The love letter: its fourteen cards, its style and the text clock that picks the card shown.
#include <cstdint>

#include "scenes/common/letter_cards.h"

constexpr uint32_t love_letter_card_count = 14;
extern const LetterCard love_letter_cards[love_letter_card_count];
extern const LetterStyle love_letter_style;

// Text-clock beats at demo time t: 0 until 12 s, then 140 a minute.
float loveLetterClock(float t);

// The card shown at a text clock; index -1 once the last has ended.
struct LoveLetterSlot {
  int32_t index = -1;
  float start = 0.0f;  // text-clock beat the card began
  bool keep_in = false;   // the card before is a band card
  bool keep_out = false;  // the card after is a band card
};
LoveLetterSlot loveLetterSlot(float clock);

// Strength of the glass band behind the heart's reflection: 0 under a title card or none.
float loveLetterBandStrength(float clock);
