// Paints Kelpo, the player character, as four palette-based PNG frames with the play
// palette: frame 0 the upper sprite (head and body, drawn at the character's
// position) and frames 1 to 3 the lower sprite (legs, drawn 10 rows further down, so
// it starts right under the 10-row body). The walk shows frames 1, 2, 3, 2, 1.
// The play palette (the game's pal.qlx) is taken from these PNGs by the picture
// converter: entries 1 to 11 are the character's colours, 16 to 231 a 6 x 6 x 6
// colour cube and 232 to 255 a grey ramp, on black.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/png_image.h"

namespace {

// The drawing's letters and the palette entries they stand for.
struct Ink {
  char letter;
  int index;
  uint8_t r, g, b;
};
const Ink kInks[] = {
    {'.', 0, 0, 0, 0},         {'s', 1, 240, 190, 140},  {'d', 2, 196, 140, 100}, {'h', 3, 120, 70, 30},
    {'e', 4, 24, 24, 40},      {'g', 5, 40, 170, 120},   {'G', 6, 20, 110, 84},   {'t', 7, 60, 84, 180},
    {'T', 8, 34, 46, 120},     {'o', 9, 110, 60, 30},    {'w', 10, 250, 250, 250}, {'b', 11, 210, 176, 40},
};

const std::vector<std::vector<std::string>> kFrames = {
    {// 0: head and body
     "...hhhh....",
     "..hhhhhh...",
     "..hsswse...",
     "..hssssss..",
     "...sssdd...",
     "..gggggg...",
     ".ggggwggg..",
     "sGgggggggGs",
     "s.gggggg..s",
     "..bbbbbb..."},
    {// 1: stride
     "..tttttt...",
     "..tttTttt..",
     ".ttt..Ttt..",
     ".tt....TT..",
     "tt.....TT..",
     "tt......TT.",
     "oo......oo.",
     "ooo.....ooo"},
    {// 2: legs together
     "..tttttt...",
     "..tttTtt...",
     "...ttTt....",
     "...ttTt....",
     "...ttTt....",
     "...ttTt....",
     "...ooooo...",
     "..oooooo..."},
    {// 3: the other stride
     "..tttttt...",
     "..ttTtttt..",
     "..Ttt.ttt..",
     "..TT...tt..",
     ".TT.....tt.",
     ".TT.....tt.",
     ".oo.....oo.",
     "ooo.....ooo"},
};

std::vector<uint8_t> play_palette() {
  std::vector<uint8_t> pal(768, 0);
  for (const Ink& ink : kInks) {
    pal[3 * ink.index] = ink.r;
    pal[3 * ink.index + 1] = ink.g;
    pal[3 * ink.index + 2] = ink.b;
  }
  for (int i = 0; i < 216; ++i) {
    pal[3 * (16 + i)] = static_cast<uint8_t>(51 * (i / 36));
    pal[3 * (16 + i) + 1] = static_cast<uint8_t>(51 * (i / 6 % 6));
    pal[3 * (16 + i) + 2] = static_cast<uint8_t>(51 * (i % 6));
  }
  for (int i = 0; i < 24; ++i)
    for (int k = 0; k < 3; ++k) pal[3 * (232 + i) + k] = static_cast<uint8_t>(8 + 10 * i);
  return pal;
}

int index_of(char letter) {
  for (const Ink& ink : kInks)
    if (ink.letter == letter) return ink.index;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: paint_kelpo <prefix>   writes <prefix>0.png to <prefix>3.png\n", stderr);
    return 2;
  }
  const std::vector<uint8_t> pal = play_palette();
  for (size_t f = 0; f < kFrames.size(); ++f) {
    const auto& rows = kFrames[f];
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    std::vector<uint8_t> pixels;
    for (const std::string& row : rows) {
      if (static_cast<int>(row.size()) != w) {
        std::fprintf(stderr, "paint_kelpo: frame %zu has rows of different widths\n", f);
        return 1;
      }
      for (char ch : row) {
        const int index = index_of(ch);
        if (index < 0) {
          std::fprintf(stderr, "paint_kelpo: frame %zu uses '%c', which is no ink\n", f, ch);
          return 1;
        }
        pixels.push_back(static_cast<uint8_t>(index));
      }
    }
    const std::string path = std::string(argv[1]) + std::to_string(f) + ".png";
    if (std::string e = io::write_png_indexed(path, w, h, pixels.data(), pal.data()); !e.empty()) {
      std::fprintf(stderr, "paint_kelpo: %s\n", e.c_str());
      return 1;
    }
  }
  return 0;
}
