/** \file
 * Pictures: the packed picture format (GRAVENIX 6.0 files), its palette and its pixels.
 *
 * \code
 * uint8_t pal[768];
 * buffer_rec* title = buff_init(320, 200);
 * if (pic_load("qlix1.qlx", title, 0, 0, pal, 0, 1) != PIC_LOAD_OK) puts("no picture");
 * screen_blank_pal();
 * screen_blit_fs_buffer(title);
 * screen_fade_in_pal(pal, 500000);
 * \endcode
 *
 * The file: "GRAVENIXV" and "6.0", the width - 1 and height - 1, an unused pair, a
 * palette of 256 red, green, blue entries (0 to 255), then the pixels, in row order to
 * the end of the file, as runs of one colour and pairs of literal pixels. Everything is
 * 12-bit numbers packed two to three bytes, read in blocks of 300 bytes. The tool qlxpic
 * makes one from a 256-colour PNG picture (`qlxpic encode title.png title.qlx`) and back.
 *
 * None of these operations is traced. They draw through the clipped point and line
 * operations, so what falls outside the buffer's clip rectangle is dropped.
 */
#ifndef ZEQ_PICTURE_H
#define ZEQ_PICTURE_H

#include <stdint.h>
#include <stdio.h>

#include "zeq/bmisc.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Results of pic_load(). */
enum zeq_pic_load_result {
  PIC_LOAD_OK = 0,              /**< loaded (also when the file ends early: what it holds is drawn) */
  PIC_LOAD_CANNOT_OPEN = 1,     /**< the file could not be opened; palette and buffer untouched */
  PIC_LOAD_NOT_A_PICTURE = 2    /**< it does not start "GRAVENIXV"; palette and buffer untouched */
};

/** Loads a packed picture: its palette, and if asked its pixels into a buffer.
 *
 * \param path the picture file's name
 * \param buff the buffer the pixels go into, clipped to its clip rectangle (not used
 *        when decode is 0)
 * \param x column where the picture's top-left pixel goes; any value
 * \param y row where it goes; any value
 * \param pal 768 bytes, filled with the picture's palette whatever the flags say
 * \param setpal non-zero: also set the DAC from the palette (screen_block_set_pal(),
 *        which needs the screen set up)
 * \param decode non-zero: decode the pixels into buff; 0: read the palette only
 * \return a #zeq_pic_load_result
 *
 * Prints "Problem... File "PATH" not found." or "NOT A GRAVENIX FILE!" on standard output
 * for results 1 and 2, at every debug level. A file whose version is not "6.0" prints
 * "Improper version" and **ends the process at once with exit status 3**, without the
 * fatal report and without giving back the video mode or the keyboard. A file shorter
 * than its picture leaves the rest of the buffer as it was; one that ends inside its
 * palette leaves the rest of pal as it was and decodes nothing.
 *
 * \fatal "NULL Parameter." for an unusable buffer when decode is non-zero, from the first
 * point or line drawn into it (the decoding stops there should the exit function return).
 * \untraced (the drawing operations it calls are traced)
 */
int pic_load(const char* path, buffer_rec* buff, int x, int y, uint8_t* pal, int setpal, int decode);

/* ---- The reader under pic_load(), for a program reading the format itself ------------------ */

/** Delivers the file's next three bytes, from a block of 300 read at a time.
 *
 * \param fp the open file
 * \param a receives the first byte, 0 to 255
 * \param b receives the second
 * \param c receives the third
 * \param reset non-zero: forget the block read (the other arguments are not used);
 *        pic_load() does it at the end of every load, so that a load never sees another
 *        file's bytes
 * \return 0 when three bytes were delivered (or the reset done), 1 at the end of the
 *         data (1 or 2 stray bytes at the end are not delivered)
 *
 * One reader serves every file: one load at a time. \untraced
 */
int pic_read_group(FILE* fp, int* a, int* b, int* c, int reset);

/** Delivers the file's next 12-bit pair: three bytes b0 b1 b2 as first = b0 x 16 + b1 / 16
 * and second = (b1 mod 16) x 256 + b2, each 0 to 4095.
 *
 * \param fp the open file
 * \param first receives the first number
 * \param second receives the second number
 * \return 0 when delivered, 1 at the end of the data (the numbers unchanged)
 *
 * \untraced
 */
int pic_read_pair(FILE* fp, int* first, int* second);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_PICTURE_H */
