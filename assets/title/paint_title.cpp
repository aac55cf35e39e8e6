// Paints the title picture: an evening sky over a sea on which pebbles drift, a
// sandy shore, the sun going down and the game's name in large lettering drawn with
// the game's own font. Writes a palette-based PNG that the picture converter packs.
//
// The menu and its quit dialog are drawn over this picture, so its palette gives
// their colours (0 black, 7 box fill, 9 caption, 27 to 31 the bevel from its dark
// inside to its light outside, 32 menu text, 150 dialog answers), and the picture
// keeps its important parts clear of the menu box (2, 86)-(85, 165) and the dialog
// (90, 75)-(230, 125); the shore under "F1 HELP" at (13, 190) is light and plain.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/png_image.h"
#include "tools/qlx_formats.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr int kHorizon = 72;

// ---- Palette layout -----------------------------------------------------------------------
constexpr int kSky = 40, kSkyShades = 64;        // 40 to 103, top to horizon
constexpr int kSea = 104, kSeaShades = 32;       // 104 to 135, horizon to shore
constexpr int kSand = 160, kSandShades = 32;     // 160 to 191, dark to light
constexpr int kPebble = 192, kPebbleShades = 8;  // 192 to 223: four kinds of 8 shades
constexpr int kLetter = 224, kLetterShades = 16; // 224 to 239, top to bottom of a letter
constexpr int kSun = 240, kSunShades = 8;        // 240 to 247, core to rim
constexpr int kFoam = 248, kFoamShades = 8;      // 248 to 255, faint to white

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

struct Canvas {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight, 0);
  std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);
  void set_colour(int index, Rgb c) {
    palette[3 * index] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0, 255.0)));
    palette[3 * index + 1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0, 255.0)));
    palette[3 * index + 2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0, 255.0)));
  }
  void ramp(int first, int count, Rgb from, Rgb to) {
    for (int i = 0; i < count; ++i) set_colour(first + i, mix(from, to, count > 1 ? double(i) / (count - 1) : 0));
  }
  void put(int x, int y, int c) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels[y * kWidth + x] = static_cast<uint8_t>(c);
  }
  int at(int x, int y) const { return pixels[y * kWidth + x]; }
};

// A fixed-seed generator, so that every build paints the same picture.
struct Lcg {
  uint32_t state = 20240611u;
  double next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1 << 24);
  }
};

// The 4 x 4 ordered dither threshold: smooth gradients out of few shades.
double dither(int x, int y) {
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (bayer[y & 3][x & 3] + 0.5) / 16.0;
}

int shade(double t, int count, int x, int y) {
  const double v = std::clamp(t, 0.0, 1.0) * (count - 1);
  const int base = static_cast<int>(v);
  return std::min(count - 1, base + (v - base > dither(x, y) ? 1 : 0));
}

// Plain bands for the large areas: they pack into long runs.
int band(double t, int count) { return static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (count - 1))); }

void make_palette(Canvas& c) {
  // Entries the picture does not use hold a grey ramp.
  for (int i = 0; i < 256; ++i) c.set_colour(i, {i * 1.0, i * 1.0, i * 1.0});
  c.set_colour(0, {0, 0, 0});
  c.set_colour(7, {208, 208, 208});
  c.set_colour(9, {16, 32, 160});
  c.set_colour(15, {255, 255, 255});
  const Rgb bevel[5] = {{56, 56, 68}, {96, 96, 108}, {136, 136, 148}, {180, 180, 190}, {228, 228, 236}};
  for (int i = 0; i < 5; ++i) c.set_colour(27 + i, bevel[i]);
  c.set_colour(32, {200, 20, 20});
  c.set_colour(150, {0, 128, 40});

  c.ramp(kSky, kSkyShades / 2, {18, 24, 84}, {120, 80, 150});
  c.ramp(kSky + kSkyShades / 2, kSkyShades / 2, {130, 84, 150}, {252, 170, 110});
  c.ramp(kSea, kSeaShades, {70, 90, 140}, {8, 40, 76});
  c.ramp(kSand, kSandShades, {150, 118, 78}, {240, 222, 178});
  const Rgb pebble_dark[4] = {{40, 40, 46}, {60, 36, 22}, {30, 44, 70}, {80, 40, 50}};
  const Rgb pebble_light[4] = {{200, 200, 206}, {214, 164, 120}, {150, 180, 220}, {236, 170, 176}};
  for (int k = 0; k < 4; ++k) c.ramp(kPebble + 8 * k, kPebbleShades, pebble_dark[k], pebble_light[k]);
  c.ramp(kLetter, kLetterShades, {255, 246, 170}, {208, 100, 18});
  c.ramp(kSun, kSunShades, {255, 252, 220}, {250, 150, 70});
  c.ramp(kFoam, kFoamShades, {120, 150, 190}, {250, 250, 255});
}

double shore_line(int x) { return 156 + 3.0 * std::sin(x / 13.0) + 2.0 * std::sin(x / 5.3 + 1.0); }

void paint_sky_and_sun(Canvas& c) {
  const double sun_x = 276, sun_y = 62, sun_r = 13;
  for (int y = 0; y < kHorizon; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double glow = std::max(0.0, 1.0 - std::hypot(x - sun_x, (y - sun_y) * 1.6) / 150.0);
      c.put(x, y, kSky + band(double(y) / (kHorizon - 1) * 0.85 + glow * 0.25, kSkyShades));
      const double d = std::hypot(x - sun_x, y - sun_y);
      if (d <= sun_r) c.put(x, y, kSun + shade(d / sun_r, kSunShades, x, y));
    }
}

void paint_sea(Canvas& c, Lcg& rng) {
  for (int y = kHorizon; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) c.put(x, y, kSea + band(double(y - kHorizon) / 90.0, kSeaShades));
  // Wave crests: short light strokes, longer and brighter nearer the shore.
  for (int i = 0; i < 420; ++i) {
    const int y = kHorizon + 2 + static_cast<int>(rng.next() * 84);
    const int x = static_cast<int>(rng.next() * kWidth);
    const double near = double(y - kHorizon) / 84.0;
    const int length = 2 + static_cast<int>(near * 9 * rng.next());
    for (int k = 0; k < length; ++k) c.put(x + k, y, kFoam + static_cast<int>(near * 4));
  }
  // The sun's path on the water.
  for (int y = kHorizon + 1; y < 150; y += 2) {
    const int half = 3 + (y - kHorizon) / 6;
    const int centre = 276 + static_cast<int>(4 * std::sin(y / 3.0));
    for (int x = centre - half; x <= centre + half; ++x)
      if (rng.next() < 0.55) c.put(x, y, kSun + 3 + static_cast<int>(rng.next() * 4));
  }
}

void paint_shore(Canvas& c) {
  for (int x = 0; x < kWidth; ++x) {
    const double edge = shore_line(x);
    for (int y = static_cast<int>(std::ceil(edge)); y < kHeight; ++y) {
      const double t = 0.55 + 0.45 * (y - edge) / (kHeight - edge);
      c.put(x, y, kSand + band(t, kSandShades));
    }
    // The wet rim and the foam of the last wave.
    c.put(x, static_cast<int>(std::ceil(edge)), kSand + 6);
    c.put(x, static_cast<int>(std::ceil(edge)) - 1, kFoam + 7);
    if (std::sin(x / 9.0) > 0.2) c.put(x, static_cast<int>(std::ceil(edge)) - 2, kFoam + 5);
  }
}

// A pebble: a shaded ellipse lit from the upper left, with a bright spot.
void pebble(Canvas& c, double cx, double cy, double rx, double ry, int kind) {
  for (int y = static_cast<int>(cy - ry) - 1; y <= cy + ry + 1; ++y)
    for (int x = static_cast<int>(cx - rx) - 1; x <= cx + rx + 1; ++x) {
      const double u = (x - cx) / rx, v = (y - cy) / ry;
      const double d = u * u + v * v;
      if (d > 1.0) continue;
      const double light = 0.75 - 0.45 * u - 0.55 * v - 0.35 * d;
      int s = shade(light, kPebbleShades, x, y);
      if (std::hypot(u + 0.4, v + 0.45) < 0.22) s = kPebbleShades - 1;
      c.put(x, y, kPebble + 8 * kind + s);
    }
}

// A pebble afloat: a shadow on the water and ripples trailing away from its drift.
void drifting_pebble(Canvas& c, double cx, double cy, double r, int kind) {
  for (int k = 1; k <= 3; ++k) {
    const double rx = r * (1.2 + 0.6 * k), ry = r * (0.35 + 0.15 * k);
    for (double a = 0.3; a < 2.8; a += 0.05)
      c.put(static_cast<int>(cx + 2 * k + rx * std::cos(a)), static_cast<int>(cy + r * 0.5 + ry * std::sin(a)),
            kFoam + 4 - k);
  }
  pebble(c, cx, cy, r, r * 0.6, kind);
}

void paint_pebbles(Canvas& c, Lcg& rng) {
  // Drifting out to sea in a long arc, right of the dialog.
  const double arc[][4] = {{300, 150, 7, 0}, {268, 138, 6, 2}, {296, 122, 5, 1}, {258, 108, 4, 3},
                           {284, 96, 3.5, 0}, {248, 88, 3, 1},  {272, 81, 2.5, 2}, {300, 77, 2, 3}};
  for (const auto& p : arc) drifting_pebble(c, p[0], p[1], p[2], static_cast<int>(p[3]));
  // A scatter on the shore, right of the caption.
  for (int i = 0; i < 26; ++i) {
    const double x = 92 + rng.next() * 222;
    const double y = shore_line(static_cast<int>(x)) + 8 + rng.next() * (188 - shore_line(static_cast<int>(x)) - 8);
    const double r = 2 + rng.next() * 4;
    pebble(c, x, y, r, r * (0.55 + 0.2 * rng.next()), static_cast<int>(rng.next() * 4));
  }
}

// The game's name from the font's 8 x 8 glyphs, each pixel two wide and three high,
// shaded top to bottom, with a black outline and a shadow.
void paint_title(Canvas& c, const qlx::Bytes& font, const std::string& text, int left, int top) {
  const int sx = 2, sy = 3, h = 8 * sy;
  std::vector<uint8_t> mask(kWidth * kHeight, 0);
  for (size_t i = 0; i < text.size(); ++i)
    for (int r = 0; r < 8; ++r) {
      const uint8_t row = font[16 * static_cast<uint8_t>(text[i]) + r];
      for (int j = 0; j < 8; ++j)
        if (row & (0x80 >> j))
          for (int dy = 0; dy < sy; ++dy)
            for (int dx = 0; dx < sx; ++dx) {
              const int x = left + 16 * static_cast<int>(i) + sx * j + dx, y = top + sy * r + dy;
              if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) mask[y * kWidth + x] = 1;
            }
    }
  auto lit = [&](int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight && mask[y * kWidth + x]; };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!lit(x, y) && lit(x - 3, y - 3)) c.put(x, y, kSky);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!lit(x, y) && (lit(x - 1, y) || lit(x + 1, y) || lit(x, y - 1) || lit(x, y + 1))) c.put(x, y, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (lit(x, y)) c.put(x, y, kLetter + shade(double(y - top) / (h - 1), kLetterShades, x, y));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: paint_title <font.fnt> <title.png>\n", stderr);
    return 2;
  }
  qlx::Bytes font;
  if (std::string e = qlx::read_file(argv[1], font); !e.empty() || font.size() != qlx::kFontSize) {
    std::fprintf(stderr, "paint_title: %s\n", e.empty() ? "the font file is not 4096 bytes" : e.c_str());
    return 1;
  }
  Canvas c;
  Lcg rng;
  make_palette(c);
  paint_sky_and_sun(c);
  paint_sea(c, rng);
  paint_shore(c);
  paint_pebbles(c, rng);
  const std::string name = "PebbleDriftSaga";
  paint_title(c, font, name, (kWidth - 16 * static_cast<int>(name.size())) / 2, 14);
  if (std::string e = io::write_png_indexed(argv[2], kWidth, kHeight, c.pixels.data(), c.palette.data()); !e.empty()) {
    std::fprintf(stderr, "paint_title: %s\n", e.c_str());
    return 1;
  }
  return 0;
}
