// PNG files for screenshots and the data-file tools: 8-bit RGB and 256-colour
// indexed pictures out, any PNG in. Every operation reports failure by a message
// (empty on success); a damaged or hostile file never crashes the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/safe_file.h"

namespace io {

// ---- Writing ----------------------------------------------------------------------
// Both return an empty string on success, else a message naming the file. The picture
// is encoded in memory and written through write_file_safely (io/safe_file.h).
// rgb: width * height * 3 bytes, rows top to bottom.
std::string write_png_rgb(const std::string& path, int width, int height, const uint8_t* rgb);
// pixels: width * height palette indices; palette: 256 entries of red, green, blue (768 bytes).
std::string write_png_indexed(const std::string& path, int width, int height,
                              const uint8_t* pixels, const uint8_t* palette);
// The RGB picture as the bytes of a PNG file, for a caller that writes them its own way
// (a screenshot: over an earlier picture only, or under a new name). "" or a message.
std::string encode_png_rgb(int width, int height, const uint8_t* rgb, std::vector<uint8_t>& file);
// What a screenshot may replace: a PNG picture, known by its signature.
extern const Replaceable kPngPicture;

// ---- Reading ----------------------------------------------------------------------
struct PngImage {
  int width = 0, height = 0;
  bool indexed = false;          // the file is palette-based: pixels are indices
  int channels = 0;              // bytes per pixel: 1 (indexed), 3 (RGB) or 4 (RGBA)
  std::vector<uint8_t> pixels;   // width * height * channels, rows top to bottom
  std::vector<uint8_t> palette;  // indexed: 768 bytes, entries past the file's count are 0
  int palette_entries = 0;       // indexed: how many entries the file gives (1 to 256)
};

// Reads a PNG of any colour type and bit depth. A palette-based file gives indices
// (bit depths below 8 widened to a byte a pixel) and its palette; any other gives
// 8-bit RGB, or RGBA when the file has an alpha channel or a transparency chunk.
// Returns an empty string on success, else a message; `image` is then empty.
std::string read_png(const std::string& path, PngImage& image);
std::string read_png_from_memory(const uint8_t* data, size_t size, PngImage& image);

// Any image as RGB: an indexed one through its palette, alpha dropped.
std::vector<uint8_t> png_rgb_pixels(const PngImage& image);

}  // namespace io
