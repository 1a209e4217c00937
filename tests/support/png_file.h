#pragma once
// Reading back a PNG file a test had the program write.
#include <lodepng.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

struct DecodedPng {
  std::vector<uint8_t> pixels;  // rows top to bottom, 8 bits a channel
  unsigned w = 0, h = 0;
  bool ok = false;
};

// The file's pixels as RGBA, or as RGB when type is LCT_RGB; ok false when it is no PNG.
inline DecodedPng decodePngFile(const std::filesystem::path& path, LodePNGColorType type = LCT_RGBA) {
  DecodedPng d;
  unsigned char* px = nullptr;
  d.ok = lodepng_decode_file(&px, &d.w, &d.h, path.c_str(), type, 8) == 0;
  if (d.ok) d.pixels.assign(px, px + size_t(d.w) * d.h * (type == LCT_RGB ? 3 : 4));
  std::free(px);
  return d;
}
