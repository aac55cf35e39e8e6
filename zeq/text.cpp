// The 8 x 8 bitmap font, lines of text in its cells, and the outlined and bevelled boxes,
// drawn with the library's points and lines. None of these is traced.
#include "zeq/text.h"

#include <cstdio>

#include "zeq/bline.h"   // the boxes' edges and fill
#include "zeq/bpoint.h"  // the text's pixels
#include "zeq/data_file_private.h"

unsigned char text_font[4096];

// ---- The font ------------------------------------------------------------------------------
// The font file is the font table itself: 256 records of 16 bytes, record c being
// character code c, its rows top to bottom, bit 7 of a row the leftmost pixel. Only
// rows 0 to 7 are drawn. Example: a record starting 18 3C 66 66 7E 66 66 00 is an "A".
int text_load_font(const char* path) {
  FILE* fp = __zeq_open_data_file(path);
  if (!fp) {
    std::printf("Font %s not found\n", path);
    std::fflush(stdout);
    return TEXT_FONT_CANNOT_OPEN;
  }
  size_t stored = 0;
  while (stored < sizeof text_font) {
    const size_t got = std::fread(text_font + stored, 1, 16, fp);
    stored += got;
    if (got < 16) break;
  }
  std::fclose(fp);
  return TEXT_FONT_LOADED;
}

// ---- Text ----------------------------------------------------------------------------------
int text_glyph_bit(unsigned char byte, int n) { return byte & (0x80 >> n); }

void text_draw_row_over(buffer_rec* buff, int x, int y, const char* text, int fg, int bg, int row) {
  for (int i = 0; text[i]; ++i) {
    const unsigned char b = text_font[16 * static_cast<unsigned char>(text[i]) + row];
    for (int j = 0; j < 8; ++j) buff_draw_pointNC(buff, x + 8 * i + j, y, text_glyph_bit(b, j) ? fg : bg);
  }
}

void text_draw_row(buffer_rec* buff, int x, int y, const char* text, int fg, int row) {
  for (int i = 0; text[i]; ++i) {
    const unsigned char b = text_font[16 * static_cast<unsigned char>(text[i]) + row];
    for (int j = 0; j < 8; ++j)
      if (text_glyph_bit(b, j)) buff_draw_pointNC(buff, x + 8 * i + j, y, fg);
  }
}

void text_draw(buffer_rec* buff, int x, int y, const char* text, int fg, int bg, int over) {
  for (int r = 0; r < 8; ++r) {
    if (over)
      text_draw_row_over(buff, x, y + r, text, fg, bg, r);
    else
      text_draw_row(buff, x, y + r, text, fg, r);
  }
}

// ---- Boxes ---------------------------------------------------------------------------------
void box_draw(buffer_rec* buff, int x1, int y1, int x2, int y2, int colour) {
  buff_draw_line(buff, x1, y1, x1, y2, colour);
  buff_draw_h_line(buff, x1, y2, x2, colour);
  buff_draw_line(buff, x2, y2, x2, y1, colour);
  buff_draw_h_line(buff, x1, y1, x2, colour);
}

// Five outlines, each one pixel further in and one colour lower, then the fill just inside
// the innermost.
void box_draw_bevelled(buffer_rec* buff, int x1, int y1, int x2, int y2, int fill) {
  for (int i = 0; i < 5; ++i) box_draw(buff, x1 + i, y1 + i, x2 - i, y2 - i, BOX_BEVEL_OUTER - i);
  if (fill)
    for (int y = y1 + 5; y <= y2 - 5; ++y) buff_draw_h_line(buff, x1 + 5, y, x2 - 5, BOX_FILL);
}
