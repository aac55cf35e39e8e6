// Paints the game's icon from its own title picture: the square of the evening sea
// under the sun, with its pebbles and the shore, 128 x 128 pixels from (192, 44), in
// the colours the display shows (each palette component shifted right by 2, as the
// DAC takes it, and widened back to 8 bits). Writes the sizes a desktop's icon theme
// asks for, as hicolor/NxN/apps/pebbledriftsaga.png under the folder given:
// 128 x 128 as the picture's pixels are, 256 x 256 each pixel doubled, and the smaller
// ones each pixel the mean of the picture's pixels it covers. Given a second folder,
// writes there the web page's icons too, pebbledriftsaga-192.png and -512.png (an
// installed page asks for those two sizes), kept out of the theme's folder.
//
//   paint_icon qlix1.qlx OUT_DIR [WEB_DIR]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "io/png_image.h"
#include "tools/qlx_formats.h"

namespace {

constexpr int kLeft = 192, kTop = 44, kSide = 128;
constexpr int kSizes[] = {32, 48, 64, 128, 256};
constexpr int kWebSizes[] = {192, 512};

// The square in 8-bit RGB as the display shows it.
std::vector<double> square_of(const qlx::Picture& title) {
  std::vector<double> rgb(kSide * kSide * 3);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int index = title.pixels[static_cast<size_t>(kTop + y) * title.width + kLeft + x];
      for (int c = 0; c < 3; ++c) rgb[(y * kSide + x) * 3 + c] = (title.palette[index * 3 + c] >> 2) * 255 / 63;
    }
  return rgb;
}

// The square at `size`: each pixel the mean of what it covers (a box filter), or
// above the square's own size the nearest of its pixels.
std::vector<uint8_t> resized(const std::vector<double>& square, int size) {
  std::vector<uint8_t> out(static_cast<size_t>(size) * size * 3);
  const double step = static_cast<double>(kSide) / size;
  for (int oy = 0; oy < size; ++oy)
    for (int ox = 0; ox < size; ++ox) {
      double sum[3] = {0, 0, 0}, area = 0;
      if (step <= 1) {
        const int x = static_cast<int>(ox * step), y = static_cast<int>(oy * step);
        for (int c = 0; c < 3; ++c) sum[c] = square[(y * kSide + x) * 3 + c];
        area = 1;
      } else {
        for (int y = static_cast<int>(oy * step); y < (oy + 1) * step && y < kSide; ++y)
          for (int x = static_cast<int>(ox * step); x < (ox + 1) * step && x < kSide; ++x) {
            // The part of source pixel (x, y) inside the output pixel.
            const double w = (std::min(x + 1.0, (ox + 1) * step) - std::max<double>(x, ox * step)) *
                             (std::min(y + 1.0, (oy + 1) * step) - std::max<double>(y, oy * step));
            for (int c = 0; c < 3; ++c) sum[c] += w * square[(y * kSide + x) * 3 + c];
            area += w;
          }
      }
      for (int c = 0; c < 3; ++c) out[(static_cast<size_t>(oy) * size + ox) * 3 + c] = static_cast<uint8_t>(sum[c] / area + 0.5);
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: paint_icon qlix1.qlx OUT_DIR [WEB_DIR]\n");
    return 2;
  }
  qlx::Bytes file;
  qlx::Picture title;
  std::string error = qlx::read_file(argv[1], file);
  if (error.empty()) error = qlx::decode_picture(file, title);
  if (error.empty() && (title.width < kLeft + kSide || title.height < kTop + kSide)) error = "the title picture is too small";
  if (!error.empty()) {
    std::fprintf(stderr, "paint_icon: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::vector<double> square = square_of(title);
  std::vector<std::pair<int, std::string>> icons;  // each size and its file
  for (int size : kSizes)
    icons.emplace_back(size, std::string(argv[2]) + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                                 "/apps/pebbledriftsaga.png");
  if (argc == 4)
    for (int size : kWebSizes) icons.emplace_back(size, std::string(argv[3]) + "/pebbledriftsaga-" + std::to_string(size) + ".png");
  for (const auto& [size, file] : icons) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    error = io::write_png_rgb(file, size, size, resized(square, size).data());
    if (!error.empty()) {
      std::fprintf(stderr, "paint_icon: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
