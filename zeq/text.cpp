// The 8 x 8 bitmap font, built in or loaded, lines of text in its cells clipped to the
// buffer's clip rectangle, and the outlined and bevelled boxes, drawn with the library's
// points and lines. None of these is traced.
#include "zeq/text.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zeq/bline.h"   // the boxes' edges and fill
#include "zeq/bpoint.h"  // the text's pixels
#include "zeq/data_file_private.h"
#include "zeq/jerror_private.h"

// ---- The fonts -----------------------------------------------------------------------------
// A character's record: its eight drawn rows, then eight rows that are never drawn.
#define ZEQ_GLYPH(r0, r1, r2, r3, r4, r5, r6, r7) r0, r1, r2, r3, r4, r5, r6, r7, 0, 0, 0, 0, 0, 0, 0, 0
#define ZEQ_NO_GLYPH ZEQ_GLYPH(0, 0, 0, 0, 0, 0, 0, 0)
const unsigned char text_builtin_font[4096] = {
#include "zeq/builtin_font.inc"
};
unsigned char text_font[4096] = {
#include "zeq/builtin_font.inc"
};
#undef ZEQ_NO_GLYPH
#undef ZEQ_GLYPH

// The font file is the font table itself: 256 records of 16 bytes, record c being
// character code c, its rows top to bottom, bit 7 of a row the leftmost pixel. Only
// rows 0 to 7 are drawn. Example: a record starting 18 3C 66 66 7E 66 66 00 is an "A".
int text_load_font_into(const char* path, unsigned char* font) {
  if (!__zeq_require(path && font, __zeq_err_nullparm)) return TEXT_FONT_CANNOT_OPEN;
  FILE* fp = __zeq_open_data_file(path);
  if (!fp) {
    std::printf("Font %s not found\n", path);
    std::fflush(stdout);
    return TEXT_FONT_CANNOT_OPEN;
  }
  size_t stored = 0;
  while (stored < TEXT_FONT_BYTES) {
    const size_t got = std::fread(font + stored, 1, 16, fp);
    stored += got;
    if (got < 16) break;
  }
  std::fclose(fp);
  return TEXT_FONT_LOADED;
}

int text_load_font(const char* path) { return text_load_font_into(path, text_font); }

// ---- Text ----------------------------------------------------------------------------------
namespace {

// The checks of every text operation.
[[nodiscard]] bool text_usable(const buffer_rec* buff, const unsigned char* font, const char* text) {
  return __zeq_buffer_usable(buff) && __zeq_require(font && text, __zeq_err_nullparm);
}

// Glyph row `row` of the text's cells on pixel row y, from column x, left to right: in each
// cell the glyph's pixels in fg and, when over is set, the others in bg. Only the pixels inside
// the clip rectangle are drawn, so a text that runs past an edge is cut there; the walk stops
// at the first cell past the right edge. Positions are reckoned 64 bits wide, so that no x,
// y or length can overflow them.
void draw_row(buffer_rec* buff, const unsigned char* font, int64_t x, int64_t y, const char* text, int fg, int bg,
              bool over, int row) {
  if (y < buff->cy1 || y > buff->cy2) return;
  int64_t left = x;
  for (size_t i = 0; text[i] && left <= buff->cx2; ++i, left += TEXT_CELL) {
    if (left + TEXT_CELL - 1 < buff->cx1) continue;
    const unsigned char b = font[16 * static_cast<unsigned char>(text[i]) + row];
    for (int j = 0; j < TEXT_CELL; ++j) {
      const int64_t at = left + j;
      if (at < buff->cx1 || at > buff->cx2) continue;
      if (text_glyph_bit(b, j))
        buff_draw_pointNC(buff, static_cast<int>(at), static_cast<int>(y), fg);
      else if (over)
        buff_draw_pointNC(buff, static_cast<int>(at), static_cast<int>(y), bg);
    }
  }
}

}  // namespace

int text_glyph_bit(unsigned char byte, int n) { return byte & (0x80 >> n); }

void text_draw_row_with(buffer_rec* buff, const unsigned char* font, int x, int y, const char* text, int fg,
                        int bg, int over, int row) {
  if (!text_usable(buff, font, text)) return;
  draw_row(buff, font, x, y, text, fg, bg, over != 0, row);
}

void text_draw_row_over(buffer_rec* buff, int x, int y, const char* text, int fg, int bg, int row) {
  text_draw_row_with(buff, text_font, x, y, text, fg, bg, 1, row);
}

void text_draw_row(buffer_rec* buff, int x, int y, const char* text, int fg, int row) {
  text_draw_row_with(buff, text_font, x, y, text, fg, 0, 0, row);
}

void text_draw_with(buffer_rec* buff, const unsigned char* font, int x, int y, const char* text, int fg, int bg,
                    int over) {
  if (!text_usable(buff, font, text)) return;
  for (int r = 0; r < TEXT_CELL; ++r) draw_row(buff, font, x, int64_t{y} + r, text, fg, bg, over != 0, r);
}

void text_draw(buffer_rec* buff, int x, int y, const char* text, int fg, int bg, int over) {
  text_draw_with(buff, text_font, x, y, text, fg, bg, over);
}

int text_width(const char* text) {
  if (!__zeq_require(text != nullptr, __zeq_err_nullparm)) return 0;
  const size_t length = std::strlen(text);
  return length > INT_MAX / TEXT_CELL ? INT_MAX : static_cast<int>(length) * TEXT_CELL;
}

// ---- Boxes ---------------------------------------------------------------------------------
// A box has no check of its own: an unusable buffer is refused by the first line drawn into
// it, which ends the program; should the exit function return, the box stops there.
namespace {
bool drawable(const buffer_rec* buff) { return buff && buff->buffer && buff->offset; }
}  // namespace

void box_draw(buffer_rec* buff, int x1, int y1, int x2, int y2, int colour) {
  buff_draw_line(buff, x1, y1, x1, y2, colour);
  if (!drawable(buff)) return;
  buff_draw_h_line(buff, x1, y2, x2, colour);
  buff_draw_line(buff, x2, y2, x2, y1, colour);
  buff_draw_h_line(buff, x1, y1, x2, colour);
}

// Five outlines, each one pixel further in and one colour lower, then the fill just inside
// the innermost.
void box_draw_bevelled(buffer_rec* buff, int x1, int y1, int x2, int y2, int fill) {
  box_draw(buff, x1, y1, x2, y2, BOX_BEVEL_OUTER);
  if (!drawable(buff)) return;
  for (int i = 1; i < 5; ++i) box_draw(buff, x1 + i, y1 + i, x2 - i, y2 - i, BOX_BEVEL_OUTER - i);
  if (fill)
    for (int y = y1 + 5; y <= y2 - 5; ++y) buff_draw_h_line(buff, x1 + 5, y, x2 - 5, BOX_FILL);
}
