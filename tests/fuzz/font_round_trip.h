// What the font builder's fuzz targets check of every font they read: written out as
// glyph text, it reads back the same in the 8 rows a character shows (the other 8 of
// its 16 come back empty).
#pragma once

#include <cstdlib>

#include "tools/qlx_formats.h"

inline void check_font_round_trip(const qlx::Bytes& font) {
  qlx::Bytes back;
  if (!qlx::font_from_glyph_text(qlx::glyph_text_from_font(font, 0, 255), back).empty()) std::abort();
  for (size_t i = 0; i < qlx::kFontSize; ++i)
    if (back[i] != (i % 16 < 8 ? font[i] : 0)) std::abort();
}
