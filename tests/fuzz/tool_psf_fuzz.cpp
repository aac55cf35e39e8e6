// Fuzz target: the font builder's PSF reader, gzip-compressed or not: the input is
// inflated when it is gzip data, then read as a PSF1 or PSF2 font. A font that reads
// is 4096 bytes, and its glyph text (the first 8 rows of each character, as the game
// draws them) reads back as the same font with the rows below cleared.
#include <cstdlib>

#include "tests/fuzz/font_round_trip.h"
#include "tools/qlx_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qlx::Bytes psf;
  // A small inflation limit keeps each run quick; the limit's own check is the same.
  if (!qlx::gunzip_if_compressed(qlx::Bytes(data, data + size), psf, 1u << 20).empty()) return 0;
  qlx::Bytes font;
  std::string note;
  const std::string message = qlx::font_from_psf(psf, font, note);
  if (font.size() != qlx::kFontSize) std::abort();
  if (!message.empty()) return 0;
  check_font_round_trip(font);
  return 0;
}
