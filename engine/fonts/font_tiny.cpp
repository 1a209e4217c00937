// The tiny font: 4-column letters spaced 5 apart, for the test card.
#include "engine/font.h"
#include "engine/fonts/tiny_art.h"

const Font font_tiny{GlyphData{.words = tiny_art::rows.data()}, tiny_art::rows.size(), glyphIndex,
                     8, 7, 5};
