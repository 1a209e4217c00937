// Draws the three built-in pictures (two ZOLK logos and the ZOLK plate) and writes them as PNG
// files into the folder given; the results are committed under assets/.
//
//   c++ -std=c++20 -O2 tools/make_pictures.cpp -llodepng -o /tmp/make_pictures
//   /tmp/make_pictures assets
//
// The letters are drawn from simple shapes (bars, round rectangles, thick segments) sampled at
// pixel centres. The sizes below were chosen so that each picture has the lit-pixel count the
// scenes were tuned for; the program refuses to write pictures that miss it.
#include <lodepng.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct LetterBox {
  float w, h, stroke, round;  // round: corner radius of the O as a fraction of its width
};

float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  float vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
  float k = (wx * vx + wy * vy) / (vx * vx + vy * vy);
  k = k < 0 ? 0 : k > 1 ? 1 : k;
  float dx = wx - k * vx, dy = wy - k * vy;
  return std::sqrt(dx * dx + dy * dy);
}

bool inRoundRect(float x, float y, float x0, float y0, float x1, float y1, float r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  float cx = x < x0 + r ? x0 + r : x > x1 - r ? x1 - r : x;
  float cy = y < y0 + r ? y0 + r : y > y1 - r ? y1 - r : y;
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Whether point (x, y), relative to the letter's top-left corner, is inside letter c.
bool inLetter(char c, float x, float y, const LetterBox& b) {
  const float w = b.w, h = b.h, t = b.stroke, half = t * 0.5f;
  if (x < 0 || y < 0 || x > w || y > h) return false;
  switch (c) {
    case 'Z':
      return y < t || y > h - t || segmentDistance(x, y, w - half, t, half, h - t) <= half;
    case 'O': {
      float r = w * b.round;
      return inRoundRect(x, y, 0, 0, w, h, r) && !inRoundRect(x, y, t, t, w - t, h - t, r - t * 0.6f);
    }
    case 'L':
      return x < t || y > h - t;
    case 'K':
      return x < t || segmentDistance(x, y, t * 0.8f, h * 0.62f, w - t * 0.55f, half) <= half ||
             segmentDistance(x, y, t + (w - t) * 0.2f, h * 0.45f, w - half, h - half) <= half;
  }
  return false;
}

// Per pixel: 0 dark, 1 shadow or outline, 2 letter face.
struct Mask {
  int width, height;
  float top;  // first row of the letter faces
  std::vector<uint8_t> kind;
};

enum class Edge { drop_shadow, outline };

Mask drawWord(const char* word, int width, int height, const LetterBox& box, float gap, Edge edge,
              int shadow) {
  const int letters = int(std::char_traits<char>::length(word));
  const float span = letters * box.w + (letters - 1) * gap;
  const int extra = edge == Edge::drop_shadow ? shadow : 0;
  const float x0 = std::floor((width - span - extra) / 2), y0 = std::floor((height - box.h - extra) / 2);
  auto face = [&](int px, int py) {
    for (int i = 0; i < letters; ++i)
      if (inLetter(word[i], px + 0.5f - (x0 + i * (box.w + gap)), py + 0.5f - y0, box)) return true;
    return false;
  };
  Mask m{width, height, y0, std::vector<uint8_t>(size_t(width) * height, 0)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t k = face(x, y) ? 2 : 0;
      if (k == 0 && edge == Edge::drop_shadow && face(x - shadow, y - shadow)) k = 1;
      if (k == 0 && edge == Edge::outline)
        for (int oy = -1; oy <= 1; ++oy)
          for (int ox = -1; ox <= 1; ++ox)
            if (face(x + ox, y + oy)) k = 1;
      m.kind[size_t(y) * width + x] = k;
    }
  return m;
}

struct Rgb {
  uint8_t r, g, b;
};

// band: 0, 1 or 2 for the top, middle and bottom third of the letter height.
template <class Paint>
std::vector<uint8_t> colour(const Mask& m, float letter_height, Paint paint) {
  std::vector<uint8_t> rgba(size_t(m.width) * m.height * 4, 0);
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      size_t i = size_t(y) * m.width + x;
      float rel = (y + 0.5f - m.top) / letter_height;
      int band = rel < 1.0f / 3 ? 0 : rel < 2.0f / 3 ? 1 : 2;
      Rgb c = m.kind[i] ? paint(m.kind[i], band) : Rgb{0, 0, 0};
      rgba[i * 4 + 0] = c.r;
      rgba[i * 4 + 1] = c.g;
      rgba[i * 4 + 2] = c.b;
      rgba[i * 4 + 3] = 255;
    }
  return rgba;
}

int litCount(const Mask& m) {
  int n = 0;
  for (uint8_t k : m.kind) n += k != 0;
  return n;
}

// Stored as 8-bit RGBA as drawn, not converted to a palette.
bool save(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
  LodePNGState state;
  lodepng_state_init(&state);
  state.encoder.auto_convert = 0;
  state.info_png.color.colortype = LCT_RGBA;
  state.info_png.color.bitdepth = 8;
  unsigned char* png = nullptr;
  size_t size = 0;
  unsigned code = lodepng_encode(&png, &size, rgba.data(), unsigned(w), unsigned(h), &state);
  lodepng_state_cleanup(&state);
  if (code == 0) code = lodepng_save_file(png, size, path.c_str());
  std::free(png);
  if (code != 0) {
    std::fprintf(stderr, "make_pictures: %s: %s\n", path.c_str(), lodepng_error_text(code));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];

  const LetterBox logo_box{20, 22, 5, 0.5f};
  Mask logo = drawWord("ZOLK", 100, 27, logo_box, 4, Edge::drop_shadow, 2);
  const LetterBox plate_box{6, 7, 1.6f, 0.4f};
  Mask plate = drawWord("ZOLK", 38, 10, plate_box, 3, Edge::outline, 0);
  if (litCount(logo) != 1398 || litCount(plate) != 261) {
    std::fprintf(stderr, "make_pictures: lit pixels %d and %d, want 1398 and 261\n", litCount(logo),
                 litCount(plate));
    return 1;
  }

  // Grey logo: bright upper half, dimmer lower half, dark drop shadow.
  auto grey = colour(logo, logo_box.h, [](int kind, int band) {
    uint8_t v = kind == 1 ? 68 : band == 0 ? 149 : 108;
    return Rgb{v, v, v};
  });
  // Colour logo: blue faces and magenta shadows, each darkening from top to bottom.
  const Rgb blues[3] = {{140, 190, 255}, {70, 120, 240}, {40, 70, 200}};
  const Rgb magentas[3] = {{255, 110, 230}, {200, 60, 190}, {140, 40, 140}};
  auto blue = colour(logo, logo_box.h,
                     [&](int kind, int band) { return kind == 2 ? blues[band] : magentas[band]; });
  // Plate: white letters in a mid-grey rim.
  auto plate_rgba = colour(plate, plate_box.h, [](int kind, int) {
    uint8_t v = kind == 2 ? 255 : 128;
    return Rgb{v, v, v};
  });

  bool ok = save(dir + "/logo0.png", grey, 100, 27) && save(dir + "/logo1.png", blue, 100, 27) &&
            save(dir + "/plate.png", plate_rgba, 38, 10);
  return ok ? 0 : 1;
}
