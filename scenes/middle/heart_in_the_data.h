#pragma once
// Pieces of heart in the data that its tests look at.
#include <cstdint>
#include <string_view>

// The ribbon scroller's text; character index c reads position c modulo its length.
extern const std::string_view heart_data_text;
char heartDataTextAt(int64_t c);
