// Fuzz target: the tools' PNG reader, read_png_from_memory, on any bytes. A file that
// reads must give a picture whose size, pixel layout and palette agree with each
// other; one that does not must give a message and an empty picture.
// Each chunk's checksum is put right before the reader sees it: a mutated chunk would
// otherwise almost always fail its checksum, and the fuzzer would never get past it.
// (Inputs of odd length are taken as they are, so damaged checksums are read too.)
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "io/png_image.h"

namespace {
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

void fix_chunk_checksums(std::vector<uint8_t>& png) {
  size_t at = 8;  // after the signature: length, type, data, checksum of type and data
  while (png.size() - at >= 12) {
    const uint32_t length = be32(&png[at]);
    if (length > png.size() - at - 12) break;
    const uint32_t crc = crc32(crc32(0, nullptr, 0), &png[at + 4], length + 4);
    for (int k = 0; k < 4; ++k) png[at + 8 + length + k] = uint8_t(crc >> (24 - 8 * k));
    at += 12 + length;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  if (size >= 8 && size % 2 == 0) fix_chunk_checksums(input);
  io::PngImage image;
  const std::string message = io::read_png_from_memory(input.data(), input.size(), image);
  if (!message.empty()) {
    if (image.width || image.height || !image.pixels.empty() || !image.palette.empty()) std::abort();
    return 0;
  }
  if (image.width < 1 || image.height < 1) std::abort();
  const size_t area = static_cast<size_t>(image.width) * image.height;
  if (image.indexed) {
    if (image.channels != 1 || image.palette.size() != 768) std::abort();
    if (image.palette_entries < 1 || image.palette_entries > 256) std::abort();
  } else if (image.channels != 3 && image.channels != 4) {
    std::abort();
  }
  if (image.pixels.size() != area * image.channels) std::abort();
  if (io::png_rgb_pixels(image).size() != area * 3) std::abort();
  return 0;
}
