// What the end-to-end tests of the game give it and read back: small data files of
// known content to put in its run directory, screenshots, and pieces of input
// scripts. The run itself is tests/support/process.h's run_game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/png_image.h"
#include "tests/support/process.h"

namespace game_e2e {

using Bytes = std::vector<uint8_t>;
using test_support::RunDir;

// ---- Data files of known content -------------------------------------------------------
// A palette in which every entry has a colour of its own on the display (6 bits a
// component), so a screenshot tells the palette index of every pixel: red carries
// the low six bits of the index, green the top two.
inline Bytes distinct_palette() {
  Bytes pal(768);
  for (int i = 0; i < 256; ++i) {
    pal[3 * i] = static_cast<uint8_t>((i & 63) << 2);
    pal[3 * i + 1] = static_cast<uint8_t>((i >> 6) << 6);
    pal[3 * i + 2] = 0;
  }
  return pal;
}

// A font whose every character lights the left half of its cell: in a text cell at
// (x, y), columns x to x + 3 show the foreground and x + 4 to x + 7 the background.
inline Bytes half_cell_font() {
  Bytes font(4096, 0);
  for (int c = 0; c < 256; ++c) {
    for (int row = 0; row < 8; ++row) font[16 * c + row] = 0xF0;
  }
  return font;
}

// The colour of row y in the test title picture: bands ten rows high.
inline int title_colour(int y) { return 160 + y / 10; }

// A 320 x 200 title picture with the distinct palette, one run per row (a 12-bit
// pair per three bytes: colour, then count). The version field is given so that a
// test can make a picture of the wrong version.
inline Bytes banded_title(const char* version = "6.0") {
  Bytes file;
  auto pair = [&file](int first, int second) {
    file.push_back(static_cast<uint8_t>(first >> 4));
    file.push_back(static_cast<uint8_t>(((first & 15) << 4) | (second >> 8)));
    file.push_back(static_cast<uint8_t>(second & 255));
  };
  for (const char* c = "GRAVENIXV"; *c; ++c) file.push_back(static_cast<uint8_t>(*c));
  for (int i = 0; i < 3; ++i) file.push_back(static_cast<uint8_t>(version[i]));
  pair(319, 199);
  pair(0, 0);
  const Bytes pal = distinct_palette();
  file.insert(file.end(), pal.begin(), pal.end());
  for (int y = 0; y < 200; ++y) pair(title_colour(y), 320);
  return file;
}

// The character's frames: frame f is an 8 x 8 square of colour 10 + f, frames 0 to
// count - 1, with no collision rectangles.
constexpr int kFrameSize = 8;
inline Bytes square_sprites(int count = 4) {
  Bytes file = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  for (int f = 0; f < count; ++f) {
    file.push_back(kFrameSize);
    file.push_back(kFrameSize);
    file.insert(file.end(), kFrameSize * kFrameSize, static_cast<uint8_t>(10 + f));
    file.push_back(0);
  }
  return file;
}

// All four data files replaced by the ones above.
inline void use_known_data(const RunDir& dir) {
  dir.write("qlix1.fnt", half_cell_font());
  dir.write("qlix1.qlx", banded_title());
  dir.write("pal.qlx", distinct_palette());
  dir.write("kelpo.qlx", square_sprites());
}

// ---- Screenshots ---------------------------------------------------------------------------
struct Screenshot {
  Bytes rgb;  // 320 x 200 x 3, empty when the file could not be read
  bool ok() const { return rgb.size() == 320u * 200u * 3u; }
  const uint8_t* at(int x, int y) const { return &rgb[3 * (320 * y + x)]; }
  // The index of the distinct palette that shows this pixel's colour, or -1.
  int index(int x, int y) const {
    const uint8_t* p = at(x, y);
    if (p[2] >> 2 != 0 || (p[1] >> 2) % 16 != 0) return -1;
    return (p[0] >> 2) + 64 * ((p[1] >> 2) / 16);
  }
  bool rgb6_is(int x, int y, int red, int green, int blue) const {
    const uint8_t* p = at(x, y);
    return p[0] >> 2 == red >> 2 && p[1] >> 2 == green >> 2 && p[2] >> 2 == blue >> 2;
  }
  bool all_black() const {
    for (uint8_t c : rgb) {
      if (c != 0) return false;
    }
    return true;
  }
};

inline Screenshot screenshot(const RunDir& dir, const char* name) {
  io::PngImage image;
  Screenshot shot;
  if (!io::read_png((dir.path() / name).string(), image).empty()) return shot;
  if (image.width != 320 || image.height != 200) return shot;
  shot.rgb = io::png_rgb_pixels(image);
  return shot;
}

// ---- Script pieces -------------------------------------------------------------------------
// From start-up to the menu of the first title pass: the logo is shown, any key ends it.
inline const char* const kToMenu =
    "wait pictures 2\n"
    "wait idles 20\n"
    "key Space\n"
    "wait pictures 20\n";

// Ends a run from the menu: Escape opens the quit dialog, Enter answers YES.
inline const char* const kQuitFromMenu =
    "key Escape\n"
    "wait pictures 1\n"
    "key Enter\n";

}  // namespace game_e2e
