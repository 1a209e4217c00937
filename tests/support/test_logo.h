#pragma once
// A known picture in a logo slot for the length of one test, restored afterwards.
#include <cstring>
#include <memory>

#include "engine/pictures.h"

class TestLogo {
 public:
  // 100 x 27: a dim plate (level 0.3) with bright lettering (level 1, hued) in rows 8 to 18,
  // dark (zero) corners and border.
  explicit TestLogo(int slot = 1) : slot_(slot), saved_(std::make_unique<LogoImage>(logo_images[slot])) {
    LogoImage& im = logo_images[slot];
    im = LogoImage{};
    im.width = 100;
    im.rows = 27;
    im.ready = 1;
    for (int r = 0; r < 27; ++r) {
      for (int c = 0; c < 100; ++c) {
        Color col{};
        if (r >= 3 && r < 24 && c >= 3 && c < 97) col = {0.3f, 0.2f, 0.25f};
        if (r >= 8 && r < 19 && c >= 10 && c < 90 && (c % 6) < 3) col = {1.0f, 0.5f, float(c) / 100.0f};
        im.cells[r * 100 + c] = col;
      }
    }
  }
  ~TestLogo() { logo_images[slot_] = *saved_; }
  TestLogo(const TestLogo&) = delete;
  TestLogo& operator=(const TestLogo&) = delete;

  LogoImage& image() { return logo_images[slot_]; }

 private:
  int slot_;
  std::unique_ptr<LogoImage> saved_;
};

// Empties the slot for the length of one test.
class NoLogo {
 public:
  explicit NoLogo(int slot = 1) : slot_(slot), saved_(std::make_unique<LogoImage>(logo_images[slot])) {
    logo_images[slot].width = 0;
    logo_images[slot].rows = 0;
  }
  ~NoLogo() { logo_images[slot_] = *saved_; }
  NoLogo(const NoLogo&) = delete;
  NoLogo& operator=(const NoLogo&) = delete;

 private:
  int slot_;
  std::unique_ptr<LogoImage> saved_;
};
