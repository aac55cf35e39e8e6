// Paints the title picture of the title_text example, at the build: a night sky with stars
// and a crescent moon over two rows of hills, and the word ZEQ in large lettering drawn with
// the game's font. Writes a palette-based PNG, which qlxpic packs into title.qlx.
//
// Its palette gives the example's colours too: 0 black, 7 the bevelled box's fill, 9 blue
// and 32 red text, 15 white, 27 to 31 the bevel from its dark inside to its light outside;
// its colours pass qlxpic's checks of a title's menu colours.
// Everything is integer arithmetic, so every compiler paints the same picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/png_image.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

// ---- Palette layout ---------------------------------------------------------------------------
constexpr int kSky = 40, kSkyShades = 32;      // 40 to 71, top to horizon
constexpr int kFarHills = 80, kNearHills = 88;  // 8 shades each, dark to light
constexpr int kMoon = 100;
constexpr int kLetter = 110, kLetterShades = 16;  // 110 to 125, top to bottom of a letter
constexpr int kStar = 130;                       // 130 to 133, faint to bright

struct Canvas {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight, 0);
  std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);
  void set(int index, int r, int g, int b) {
    palette[3 * index] = static_cast<uint8_t>(r);
    palette[3 * index + 1] = static_cast<uint8_t>(g);
    palette[3 * index + 2] = static_cast<uint8_t>(b);
  }
  // count colours from (r1, g1, b1) to (r2, g2, b2), in whole steps.
  void ramp(int first, int count, int r1, int g1, int b1, int r2, int g2, int b2) {
    for (int i = 0; i < count; ++i) {
      const int d = count > 1 ? count - 1 : 1;
      set(first + i, r1 + (r2 - r1) * i / d, g1 + (g2 - g1) * i / d, b1 + (b2 - b1) * i / d);
    }
  }
  void put(int x, int y, int c) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels[y * kWidth + x] = static_cast<uint8_t>(c);
  }
};

void make_palette(Canvas& c) {
  c.set(7, 208, 208, 216);
  c.set(9, 24, 40, 160);
  c.set(15, 255, 255, 255);
  c.ramp(27, 5, 56, 56, 68, 228, 228, 236);
  c.set(32, 200, 24, 24);
  c.set(150, 200, 24, 24);  // unused here; as a title's quit-dialog answers, read like 32
  c.ramp(kSky, kSkyShades, 4, 6, 24, 70, 40, 110);
  c.ramp(kFarHills, 8, 20, 30, 60, 44, 60, 96);
  c.ramp(kNearHills, 8, 70, 150, 80, 140, 215, 130);  // moonlit, light enough under blue text
  c.set(kMoon, 250, 244, 210);
  c.ramp(kLetter, kLetterShades, 255, 230, 120, 230, 110, 30);
  c.ramp(kStar, 4, 120, 120, 150, 255, 255, 255);
}

// A fixed-seed generator of whole numbers, so that every build paints the same stars.
uint32_t next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

void paint_sky(Canvas& c) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) c.put(x, y, kSky + y * kSkyShades / 150);
  uint32_t state = 19950101u;
  for (int i = 0; i < 90; ++i) {
    const int x = static_cast<int>(next(state) % kWidth), y = static_cast<int>(next(state) % 120);
    c.put(x, y, kStar + static_cast<int>(next(state) % 4));
  }
  // The crescent: the moon's disc without a disc a little up and right of it.
  const int mx = 262, my = 34, r = 15;
  for (int y = my - r; y <= my + r; ++y)
    for (int x = mx - r; x <= mx + r; ++x) {
      const int dx = x - mx, dy = y - my, ex = x - (mx + 7), ey = y - (my - 4);
      if (dx * dx + dy * dy <= r * r && ex * ex + ey * ey > r * r) c.put(x, y, kMoon);
    }
}

// Hills: the height of a row of them at column x, as triangles of a given width and rise.
int hill(int x, int base, int width, int rise) {
  const int m = (x % width + width) % width;
  return base - rise * (m < width / 2 ? m : width - m) / (width / 2);
}

void paint_hills(Canvas& c) {
  for (int x = 0; x < kWidth; ++x) {
    const int far_top = hill(x + 30, 150, 96, 26), near_top = hill(x, 178, 70, 18);
    for (int y = far_top; y < kHeight; ++y) c.put(x, y, kFarHills + 7 - (y - far_top) / 8 % 8);
    for (int y = near_top; y < kHeight; ++y) c.put(x, y, kNearHills + 7 - (y - near_top) / 4 % 8);
  }
}

// A word in the font's glyphs at five times their size, shaded from top to bottom, with a
// black outline.
void paint_word(Canvas& c, const std::vector<uint8_t>& font, const std::string& word, int left, int top) {
  constexpr int kScale = 5;
  std::vector<uint8_t> mask(kWidth * kHeight, 0);
  for (size_t i = 0; i < word.size(); ++i)
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (font[16 * static_cast<unsigned char>(word[i]) + row] & (0x80 >> col))
          for (int dy = 0; dy < kScale; ++dy)
            for (int dx = 0; dx < kScale; ++dx) {
              const int x = left + 8 * kScale * static_cast<int>(i) + kScale * col + dx, y = top + kScale * row + dy;
              if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) mask[y * kWidth + x] = 1;
            }
  auto lit = [&](int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight && mask[y * kWidth + x]; };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (lit(x, y)) c.put(x, y, kLetter + (y - top) * kLetterShades / (8 * kScale));
      else if (lit(x - 1, y) || lit(x + 1, y) || lit(x, y - 1) || lit(x, y + 1)) c.put(x, y, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: paint_example_title <font.fnt> <title.png>\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> font{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (font.size() != 4096) {
    std::fprintf(stderr, "paint_example_title: %s is not a font of 4096 bytes\n", argv[1]);
    return 1;
  }
  Canvas c;
  make_palette(c);
  paint_sky(c);
  paint_hills(c);
  paint_word(c, font, "ZEQ", (kWidth - 3 * 40) / 2, 8);
  if (std::string e = io::write_png_indexed(argv[2], kWidth, kHeight, c.pixels.data(), c.palette.data()); !e.empty()) {
    std::fprintf(stderr, "paint_example_title: %s\n", e.c_str());
    return 1;
  }
  return 0;
}
