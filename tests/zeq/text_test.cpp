// The library's text unit as programs use it: the built-in font, the project's own glyphs,
// drawn with no file loaded; text cut to the buffer's clip rectangle wherever it is put;
// the width of a text; fonts of a program's own; and the game's font, which stays its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/szeqgrph.h"
#include "tests/support/buffer.h"
#include "zeq/bmisc.h"
#include "zeq/text.h"

namespace {

using namespace test_support;
using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// zeq/builtin_font.inc as it is made from a font of glyphs in rows 0 to 7.
std::string builtin_font_inc(const Bytes& font) {
  std::string out =
      "// The library's built-in 8 x 8 font, made from the glyphs of assets/font/glyphs.txt as the tool\n"
      "// qlxfont makes the game's qlix1.fnt from them: one line a character code, ZEQ_GLYPH with its\n"
      "// rows 0 to 7 (bit 7 the leftmost pixel) or ZEQ_NO_GLYPH for an empty cell; the codes after\n"
      "// the last line are empty too. text.cpp includes it into the font tables' initialisers.\n"
      "// tests/zeq/text_test.cpp compares it with the font the tools make and, when the glyphs have\n"
      "// changed, writes this file anew into the build folder (zeq_text_test's builtin_font.inc).\n";
  int last = 0;
  for (int c = 0; c < 256; ++c)
    for (int r = 0; r < 16; ++r)
      if (font[16 * c + r]) last = c;
  for (int c = 0; c <= last; ++c) {
    const std::string name = c == ' ' ? "space" : c == '\\' ? "backslash" : std::string(1, char(c));
    const bool printable = c >= 32 && c < 127;
    bool empty = true;
    for (int r = 0; r < 8; ++r) empty = empty && font[16 * c + r] == 0;
    char line[128];
    if (empty) {
      std::snprintf(line, sizeof line, "ZEQ_NO_GLYPH,  // 0x%02X%s%s\n", c, printable ? " " : "",
                    printable ? name.c_str() : "");
    } else {
      const uint8_t* g = &font[16 * c];
      std::snprintf(line, sizeof line, "ZEQ_GLYPH(0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X),  // 0x%02X %s\n",
                    g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], c, name.c_str());
    }
    out += line;
  }
  return out;
}

// ---- The built-in font --------------------------------------------------------------------------
TEST(BuiltInFont, IsTheFontTheToolsMakeFromTheProjectsGlyphs) {
  const Bytes made = read_file(PDS_RUN_DIR "/qlix1.fnt");  // qlxfont text assets/font/glyphs.txt
  ASSERT_EQ(made.size(), 4096u);
  for (int c = 0; c < 256; ++c)
    for (int r = 8; r < 16; ++r) ASSERT_EQ(made[16 * c + r], 0) << "rows 8 to 15 are empty in the glyphs";
  const std::string table = builtin_font_inc(made);
  const Bytes kept = read_file(PDS_SOURCE_DIR "/zeq/builtin_font.inc");
  if (std::string(kept.begin(), kept.end()) != table) {
    std::ofstream("builtin_font.inc", std::ios::binary) << table;
    FAIL() << "zeq/builtin_font.inc is not the font the tools make from assets/font/glyphs.txt: the table "
              "made from it is in the build's tests folder, builtin_font.inc, to copy over zeq/builtin_font.inc";
  }
  EXPECT_EQ(Bytes(text_builtin_font, text_builtin_font + 4096), made);
}

TEST(BuiltInFont, TextShowsWithNoFontFileLoaded) {
  ASSERT_EQ(std::memcmp(text_font, text_builtin_font, sizeof text_font), 0);
  test_buffer b(16, 8);
  text_draw(b.b, 0, 0, "Ag", 15, 1, 1);
  for (int i = 0; i < 2; ++i)
    for (int r = 0; r < 8; ++r)
      for (int j = 0; j < 8; ++j) {
        const bool set = text_builtin_font[16 * uint8_t("Ag"[i]) + r] & (0x80 >> j);
        ASSERT_EQ(b.at(8 * i + j, r), set ? 15 : 1) << i << " " << r << " " << j;
      }
  EXPECT_NE(std::count(b.b->buffer, b.b->buffer + 128, 15), 0);
}

// ---- Clipping ---------------------------------------------------------------------------------
// What a text should leave: each pixel of its cells inside the clip rectangle, reckoned 64 bits
// wide.
Bytes expected(const test_buffer& b, const char* text, int64_t x, int64_t y, int fg, int bg, bool over) {
  Bytes out = b.pixels();
  const buffer_rec& r = *b.b;
  for (int i = 0; text[i]; ++i)
    for (int row = 0; row < 8; ++row)
      for (int j = 0; j < 8; ++j) {
        const int64_t px = x + 8 * i + j, py = y + row;
        if (px < r.cx1 || px > r.cx2 || py < r.cy1 || py > r.cy2) continue;
        const bool set = text_font[16 * uint8_t(text[i]) + row] & (0x80 >> j);
        if (set || over) out[py * r.width + px] = uint8_t(set ? fg : bg);
      }
  return out;
}

TEST(TextClipping, CellsAreCutToTheClipRectangleWhereverTheTextIs) {
  struct clip_case {
    const char* what;
    int x, y;
    int cx1, cy1, cx2, cy2;  // the clip rectangle; -1: the whole buffer
  };
  const clip_case cases[] = {
      {"inside", 4, 4, -1, 0, 0, 0},
      {"past the right edge: cut, not wrapped", 28, 2, -1, 0, 0, 0},
      {"past the bottom", 3, 20, -1, 0, 0, 0},
      {"past the bottom-right corner", 30, 22, -1, 0, 0, 0},
      {"left of the left edge", -13, 5, -1, 0, 0, 0},
      {"above the top", 2, -5, -1, 0, 0, 0},
      {"wholly outside", 40, 40, -1, 0, 0, 0},
      {"wholly above", 0, -8, -1, 0, 0, 0},
      {"cut by a smaller clip rectangle", 1, 3, 5, 6, 20, 9},
      {"far off to the right", INT_MAX - 3, 0, -1, 0, 0, 0},
      {"far off to the left", INT_MIN, 0, -1, 0, 0, 0},
      {"far off below", 0, INT_MAX - 2, -1, 0, 0, 0},
      {"far off above", 0, INT_MIN + 1, -1, 0, 0, 0},
  };
  for (const clip_case& c : cases) {
    for (bool over : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (over ? ", overwrite" : ", transparent"));
      test_buffer b(32, 24);  // exactly its pixels: a write outside them is an AddressSanitizer report
      if (c.cx1 >= 0) buff_set_clip_region(b.b, c.cx1, c.cy1, c.cx2, c.cy2);
      const Bytes want = expected(b, "HELLO, World", c.x, c.y, 12, 3, over);
      text_draw(b.b, c.x, c.y, "HELLO, World", 12, 3, over);
      EXPECT_EQ(b.pixels(), want);
    }
  }
}

TEST(TextClipping, RowOperationsAreCutToo) {
  test_buffer b(20, 4);
  text_draw_row_over(b.b, 14, 3, "AB", 9, 8, 2);  // past the right edge
  text_draw_row(b.b, -4, 1, "AB", 7, 3);          // left of the left edge
  text_draw_row_over(b.b, 0, 4, "AB", 9, 8, 2);   // below the bottom: nothing
  Bytes want(80, kBackground);
  for (int j = 0; j < 6; ++j) want[3 * 20 + 14 + j] = (text_font[16 * 'A' + 2] & (0x80 >> j)) ? 9 : 8;
  for (int j = 4; j < 16; ++j)
    if (text_font[16 * "AB"[j / 8] + 3] & (0x80 >> (j % 8))) want[1 * 20 + j - 4] = 7;
  EXPECT_EQ(b.pixels(), want);
}

// ---- Widths -------------------------------------------------------------------------------------
TEST(TextWidth, IsEightPixelsACharacter) {
  EXPECT_EQ(text_width(""), 0);
  EXPECT_EQ(text_width("A"), 8);
  EXPECT_EQ(text_width("SCORE 100"), 72);
  EXPECT_EQ(text_width("\xC8\x01"), 16);  // any code is a cell
}

// ---- Fonts of a program's own, and the game's -----------------------------------------------------
TEST(OwnFonts, LoadAndDrawWithATableOfTheProgramsOwn) {
  const std::string path = testing::TempDir() + "text_test_font.fnt";
  Bytes file(16 * 66, 0);
  file[16 * 'A' + 0] = 0x81;  // a 1056-byte file: 'A' is its last whole character
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  unsigned char mine[4096];
  std::memset(mine, 0x3C, sizeof mine);
  ASSERT_EQ(text_load_font_into(path.c_str(), mine), TEXT_FONT_LOADED);
  std::remove(path.c_str());
  EXPECT_EQ(Bytes(mine, mine + file.size()), file);
  EXPECT_EQ(mine[file.size()], 0x3C);  // past the file: as it was
  EXPECT_EQ(std::memcmp(text_font, text_builtin_font, sizeof text_font), 0) << "text_font is not touched";

  test_buffer b(8, 1);
  text_draw_with(b.b, mine, 0, 0, "A", 5, 6, 1);
  EXPECT_EQ(b.pixels(), (Bytes{5, 6, 6, 6, 6, 6, 6, 5}));
  text_draw_row_with(b.b, mine, 0, 0, "A", 5, 6, 0, 1);  // row 1 of 'A' is empty: nothing drawn
  EXPECT_EQ(b.pixels(), (Bytes{5, 6, 6, 6, 6, 6, 6, 5}));
}

TEST(OwnFonts, TheGamesFontIsItsOwnAndEmptyUntilLoaded) {
  EXPECT_NE(static_cast<const void*>(charset), static_cast<const void*>(text_font));
  EXPECT_TRUE(std::all_of(std::begin(charset), std::end(charset), [](uint8_t v) { return v == 0; }));
  test_buffer b(16, 8);
  outtextxy("AB", 0, 0, 15, 1, 0, b.b);  // transparent: nothing at all
  EXPECT_EQ(b.pixels(), Bytes(128, kBackground));
  outtextxy("AB", 0, 0, 15, 1, 1, b.b);  // overwrite: solid cells of the background colour
  EXPECT_EQ(b.pixels(), Bytes(128, 1));
}

}  // namespace
