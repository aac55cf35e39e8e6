// Fuzz target: the font builder's glyph text reader, font_from_glyph_text, on any
// text. A text that reads gives a 4096-byte font, which written out as glyph text
// again reads back the same in the 8 rows a character shows.
#include <cstdlib>
#include <string>

#include "tests/fuzz/font_round_trip.h"
#include "tools/qlx_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qlx::Bytes font;
  const std::string message = qlx::font_from_glyph_text(std::string(data, data + size), font);
  if (font.size() != qlx::kFontSize) std::abort();
  if (!message.empty()) return 0;
  check_font_round_trip(font);
  return 0;
}
