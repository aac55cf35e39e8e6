/** \file
 * Text and boxes: the 8 x 8 bitmap font, built in or loaded, lines of text clipped to a
 * buffer's clip rectangle, their width, outlined and bevelled boxes.
 *
 * \code
 * char score[32];
 * sprintf(score, "SCORE %d", points);
 * text_draw(frame, 160 - text_width(score) / 2, 4, score, 15, 0, 0);  // centred, built-in font
 * box_draw_bevelled(frame, 90, 75, 230, 125, 1);          // a filled dialog box
 * text_draw(frame, 97, 82, "QUIT??? ARE YOU", 32, 7, 1);  // colour 32 on the box's 7
 * if (text_load_font("mine.fnt") != TEXT_FONT_LOADED) puts("no font: the built-in one stays");
 * \endcode
 *
 * A font is 256 characters of 16 row bytes each, 4096 bytes: byte 16 x c + r is row r
 * (0 at the top) of character code c, bit 7 (0x80) its leftmost pixel, a set bit a
 * foreground pixel. Only rows 0 to 7 are drawn, so a character is an 8 x 8 cell and a
 * text of n characters covers (x, y) to (x + 8n - 1, y + 7), with no gap between cells.
 * The library has one built in, #text_builtin_font, the font text is drawn with until a
 * program loads another: no file is needed. A font file is that table as it is, no
 * header; the tool qlxfont makes one from a PSF console font or from glyph text
 * (`qlxfont psf font.psf out.fnt`).
 *
 * Text is clipped to the buffer's clip rectangle (buff_set_clip_region()): the pixels of
 * the cells outside it are left out, whatever x and y are, so a text past the right edge
 * is cut there (nothing wraps onto the next row) and nothing is written outside the
 * buffer. Boxes are clipped by the line operations they draw with. None of these
 * operations is traced. The text operations end the program with "NULL Parameter." for
 * an unusable buffer (after the diagnostic line of zeq_check_buffer()) or a missing text
 * or font; the boxes' lines validate the buffer too.
 */
#ifndef ZEQ_TEXT_H
#define ZEQ_TEXT_H

#include "zeq/bmisc.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Sizes of the font, and the colours of the bevelled box. */
enum zeq_text_sizes {
  TEXT_FONT_BYTES = 4096,   /**< a font table: 256 characters of 16 row bytes */
  TEXT_CELL = 8,            /**< a character's cell, 8 x 8 pixels */
  BOX_BEVEL_OUTER = 31,     /**< the bevel's outermost outline; the next four are 30 to 27 */
  BOX_FILL = 7              /**< the colour a filled bevelled box is filled with */
};

/** Results of text_load_font() and text_load_font_into(). */
enum zeq_font_load_result {
  TEXT_FONT_LOADED = 0,       /**< the file's bytes are in the font table */
  TEXT_FONT_CANNOT_OPEN = 1   /**< the file could not be opened; the table is unchanged */
};

/* ---- The fonts ----------------------------------------------------------------------------- */

/** The library's own 8 x 8 font, 4096 bytes: glyphs for the printable ASCII characters 32
 * (space) to 126 (~), letters in both cases; every other code is an empty cell. It never
 * changes; text_font starts as a copy of it.
 */
extern const unsigned char text_builtin_font[4096];

/** The font text_draw() and its row operations draw with, 4096 bytes. It starts as the
 * built-in font (#text_builtin_font); text_load_font() loads a file into it, and a program
 * may fill it itself: `memcpy(text_font, text_builtin_font, sizeof text_font)` puts the
 * built-in font back.
 */
extern unsigned char text_font[4096];

/** Loads a font file into #text_font: its bytes in order, up to 4096.
 *
 * \param path the font file's name
 * \return #TEXT_FONT_LOADED, or #TEXT_FONT_CANNOT_OPEN after printing "Font PATH not
 *         found" on standard output (always, whatever the debug level); the font drawn
 *         with is then the one before, the built-in font if none was loaded
 *
 * A shorter file leaves the characters it does not reach as they were (2048 bytes define
 * characters 0 to 127); bytes past 4096 are ignored.
 *
 * \fatal "NULL Parameter." for a null path.
 * \untraced
 */
int text_load_font(const char* path);

/** Loads a font file into a font table of the program's own, as text_load_font() does
 * into #text_font.
 *
 * \param path the font file's name
 * \param font the table filled, 4096 bytes
 * \return #TEXT_FONT_LOADED, or #TEXT_FONT_CANNOT_OPEN after printing "Font PATH not
 *         found" (the table unchanged)
 *
 * \fatal "NULL Parameter." for a null path or font.
 * \untraced
 */
int text_load_font_into(const char* path, unsigned char* font);

/* ---- Text: 8 x 8 cells from (x, y), clipped ------------------------------------------------ */

/** Draws a line of text in #text_font, its first cell's top-left pixel at (x, y).
 *
 * \param buff the buffer drawn into; only its clip rectangle is written
 * \param x column of the first cell's left edge; any value (the cells (x, y) to
 *        (x + 8n - 1, y + 7) are cut to the clip rectangle)
 * \param y row of the cells' top edge; any value
 * \param text the characters, a terminated string; codes taken as 0 to 255
 * \param fg colour of the glyphs' pixels (low 8 bits)
 * \param bg colour of the cells' other pixels, when over is non-zero
 * \param over non-zero: every pixel of the cells is written (glyph fg, the rest bg); 0:
 *        only the glyphs' pixels, the picture shows around them
 *
 * \fatal "NULL Parameter." for an unusable buffer or a null text.
 * \untraced
 */
void text_draw(buffer_rec* buff, int x, int y, const char* text, int fg, int bg, int over);

/** Draws a line of text in a font of the program's own, as text_draw() does in
 * #text_font.
 *
 * \param buff the buffer drawn into; only its clip rectangle is written
 * \param font the font, 4096 bytes in the layout of #text_font
 * \param x column of the first cell's left edge; any value
 * \param y row of the cells' top edge; any value
 * \param text the characters, a terminated string
 * \param fg colour of the glyphs' pixels (low 8 bits)
 * \param bg colour of the cells' other pixels, when over is non-zero
 * \param over non-zero: every pixel of the cells is written; 0: the glyphs' pixels only
 *
 * \fatal "NULL Parameter." for an unusable buffer, a null font or a null text.
 * \untraced
 */
void text_draw_with(buffer_rec* buff, const unsigned char* font, int x, int y, const char* text, int fg, int bg,
                    int over);

/** Draws one pixel row of a line of text in #text_font, writing every pixel of the cells'
 * row that lies in the clip rectangle.
 *
 * \param buff the buffer drawn into; only its clip rectangle is written
 * \param x column of the first cell's left edge; any value
 * \param y the pixel row drawn; any value (nothing is drawn outside the clip rectangle)
 * \param text the characters
 * \param fg colour of the glyphs' pixels
 * \param bg colour of the other pixels
 * \param row which row of the glyphs, 0 (top) to 7
 *
 * \fatal "NULL Parameter." for an unusable buffer or a null text.
 * \untraced
 */
void text_draw_row_over(buffer_rec* buff, int x, int y, const char* text, int fg, int bg, int row);

/** Draws one pixel row of a line of text in #text_font, the glyphs' pixels only.
 *
 * \param buff the buffer drawn into; only its clip rectangle is written
 * \param x column of the first cell's left edge; any value
 * \param y the pixel row drawn; any value
 * \param text the characters
 * \param fg colour of the glyphs' pixels
 * \param row which row of the glyphs, 0 (top) to 7
 *
 * \fatal "NULL Parameter." for an unusable buffer or a null text.
 * \untraced
 */
void text_draw_row(buffer_rec* buff, int x, int y, const char* text, int fg, int row);

/** Draws one pixel row of a line of text in a font of the program's own.
 *
 * \param buff the buffer drawn into; only its clip rectangle is written
 * \param font the font, 4096 bytes in the layout of #text_font
 * \param x column of the first cell's left edge; any value
 * \param y the pixel row drawn; any value
 * \param text the characters
 * \param fg colour of the glyphs' pixels
 * \param bg colour of the other pixels, when over is non-zero
 * \param over non-zero: every pixel of the cells' row is written; 0: the glyphs' pixels only
 * \param row which row of the glyphs, 0 (top) to 7
 *
 * \fatal "NULL Parameter." for an unusable buffer, a null font or a null text.
 * \untraced
 */
void text_draw_row_with(buffer_rec* buff, const unsigned char* font, int x, int y, const char* text, int fg,
                        int bg, int over, int row);

/** The width of a text in pixels, as the text operations draw it: 8 a character.
 *
 * \param text the characters, a terminated string
 * \return 8 x the number of characters, 0 for an empty text; at most the largest int
 *         (a text of more than 268 million characters gives that)
 *
 * \fatal "NULL Parameter." for a null text.
 * \untraced
 */
int text_width(const char* text);

/** Whether a pixel of a glyph's row byte is set.
 *
 * \param byte a row byte of the font
 * \param n the pixel, 0 (leftmost) to 7
 * \return non-zero (the byte ANDed with 0x80 shifted right by n) when it is set, else 0
 *
 * \untraced
 */
int text_glyph_bit(unsigned char byte, int n);

/* ---- Boxes, clipped ------------------------------------------------------------------------ */

/** Draws a rectangle's one-pixel outline: left, bottom, right and top edges, corners
 * included, clipped.
 *
 * \param buff the buffer drawn into
 * \param x1 one corner's column; any value
 * \param y1 that corner's row
 * \param x2 the opposite corner's column
 * \param y2 the opposite corner's row
 * \param colour the outline's colour (low 8 bits)
 *
 * \fatal "NULL Parameter." for an unusable buffer, from the lines it draws.
 * \untraced (the lines it draws are traced)
 */
void box_draw(buffer_rec* buff, int x1, int y1, int x2, int y2, int colour);

/** Draws a bevelled box: five nested outlines in colours 31 (outside) to 27 (inside),
 * then, when asked, a fill of colour 7 inside them.
 *
 * \param buff the buffer drawn into
 * \param x1 the outer left column, x1 < x2
 * \param y1 the outer top row, y1 < y2
 * \param x2 the outer right column
 * \param y2 the outer bottom row
 * \param fill non-zero: fill (x1 + 5, y1 + 5) to (x2 - 5, y2 - 5) with colour 7
 *
 * The look comes from the palette's entries 27 to 31 and 7: in the default palette a
 * grey bevel, light outside, around light grey.
 *
 * \fatal "NULL Parameter." for an unusable buffer, from the lines it draws.
 * \untraced (the lines it draws are traced)
 */
void box_draw_bevelled(buffer_rec* buff, int x1, int y1, int x2, int y2, int fill);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_TEXT_H */
