// The game's icon for the web page and the desktop: a square of the title picture
// (the sun over the sea and the pebbles' drift), scaled up by a whole number with
// every pixel kept sharp.
//
//   paint_icon <title.png> <size> <icon.png>
//
// The square is 64 x 64 pixels of the 320 x 200 title; <size> is a multiple of 64
// (192, 512 ...) or any other size, which takes the nearest pixel.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/png_image.h"

namespace {

constexpr int kSide = 64;             // the square taken from the title
constexpr int kLeft = 248, kTop = 44;  // its corner: the sun at the top, the drift below it

int fail(const std::string& message) {
  std::fprintf(stderr, "paint_icon: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: paint_icon <title.png> <size> <icon.png>");
  const int size = std::atoi(argv[2]);
  if (size < 16 || size > 1024) return fail(std::string("the size must be 16 to 1024, not ") + argv[2]);
  io::PngImage title;
  if (std::string error = io::read_png(argv[1], title); !error.empty()) return fail(error);
  if (title.width < kLeft + kSide || title.height < kTop + kSide)
    return fail(std::string(argv[1]) + " is smaller than the title picture");
  const std::vector<uint8_t> rgb = io::png_rgb_pixels(title);
  std::vector<uint8_t> icon(static_cast<size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int from = ((kTop + y * kSide / size) * title.width + kLeft + x * kSide / size) * 3;
      for (int c = 0; c < 3; ++c) icon[(static_cast<size_t>(y) * size + x) * 3 + c] = rgb[from + c];
    }
  if (std::string error = io::write_png_rgb(argv[3], size, size, icon.data()); !error.empty()) return fail(error);
  return 0;
}
