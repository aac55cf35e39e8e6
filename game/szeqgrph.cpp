// The game's names for the library's picture loader, font, text and boxes, each calling
// the one routine it stands for with the arguments in the library's order; and the
// whole-screen copy, the game's own.
#include "game/szeqgrph.h"

#include "zeq/bblit.h"    // buff_blit_buff_to for flip320
#include "zeq/picture.h"
#include "zeq/text.h"

// The game's font is a table of its own, all 0 until LoadFont fills it from the font file:
// without that file its transparent texts draw nothing and its overwrite texts solid cells,
// as they always have. (The library's text_font starts as its built-in font.)
namespace {
unsigned char game_font[4096];
}
unsigned char (&charset)[4096] = game_font;

// ---- Pictures ----------------------------------------------------------------------------
int LoadPicSuperPacked(int x, int y, int setpal, int decode, const char* path,
                       buffer_rec* buff, unsigned char* pal) {
  return pic_load(path, buff, x, y, pal, setpal, decode);
}

void flip320(buffer_rec* source, buffer_rec* dest) {
  buff_blit_buff_to(dest, 0, 0, source, 0, 0, 319, 199);
}

int get_next_3_bytes(int* a, int* b, int* c, FILE* fp, int reset) { return pic_read_group(fp, a, b, c, reset); }
int get_two_ints(int* first, int* second, FILE* fp) { return pic_read_pair(fp, first, second); }

// ---- The font and text -------------------------------------------------------------------
int LoadFont(const char* path) { return text_load_font_into(path, charset); }

void outtextxy(const char* text, int x, int y, int fg, int bg, int over, buffer_rec* buff) {
  text_draw_with(buff, charset, x, y, text, fg, bg, over);
}
void outtextlineover(const char* text, int x, int y, int fg, int bg, int row, buffer_rec* buff) {
  text_draw_row_with(buff, charset, x, y, text, fg, bg, 1, row);
}
void outtextline(const char* text, int x, int y, int fg, int /*bg*/, int row, buffer_rec* buff) {
  text_draw_row_with(buff, charset, x, y, text, fg, 0, 0, row);
}
int bit(unsigned char byte, int n) { return text_glyph_bit(byte, n); }

// ---- Boxes -------------------------------------------------------------------------------
void box(int x1, int y1, int x2, int y2, int colour, buffer_rec* buff) { box_draw(buff, x1, y1, x2, y2, colour); }
void coolbox(int x1, int y1, int x2, int y2, int fill, buffer_rec* buff) {
  box_draw_bevelled(buff, x1, y1, x2, y2, fill);
}
