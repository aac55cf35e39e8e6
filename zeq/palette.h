/** \file
 * Palettes: the DAC (the hardware palette), timed fades, palette files, tints and grey,
 * the closest colour, remap tables.
 *
 * \code
 * uint8_t* pal = pal_load("pal.qlx");      // 768 bytes, or null
 * if (!pal) pal = pal_get_default();
 * screen_blank_pal();                       // black, then draw and present the picture
 * screen_blit_fs_buffer(frame);
 * screen_fade_in_pal(pal, 500000);          // up from black in half a second
 * ...
 * screen_fade_out_pal(pal, 250000);         // down to black in a quarter second
 * free(pal);                                // palettes are the caller's, from malloc
 * \endcode
 *
 * A palette is 768 bytes: 256 entries of red, green, blue, each 0 to 255, entry n at
 * bytes 3n to 3n + 2. The DAC shows each component shifted right by 2 (0 to 63): the
 * two low bits are kept in memory but never seen. Palettes and remap tables made here
 * come from malloc() and are the caller's to free(). The DAC writes and the fades need
 * screen_set_video_mode() first. All operations but pal_get_default() and
 * pal_create_remap_index() are traced.
 *
 * A fade's delay is in **microseconds** and is the fade's whole length: each of its 63
 * steps (64 for a fade out) writes the DAC and then waits delaytime / 64 microseconds
 * (rounded down) on the library's clock (uclock.h), so 640000 lasts about 0.64 s and a
 * delay below 64 waits not at all, the fade going as fast as the DAC writes. No fade
 * waits for the vertical retrace.
 */
#ifndef ZEQ_PALETTE_H
#define ZEQ_PALETTE_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Making and copying palettes ------------------------------------------------------------ */

/** Makes a palette whose contents are undefined.
 *
 * \return 768 new bytes from malloc(), the caller's to free()
 *
 * \fatal "Memory Allocation Failure." when the memory cannot be had.
 * \traced
 */
uint8_t* pal_init(void);

/** Makes a copy of the default palette (def_pal.h).
 *
 * \return 768 new bytes from malloc(), the caller's to free()
 *
 * \fatal "Memory Allocation Failure." when the memory cannot be had.
 * \untraced (pal_init() inside it is traced)
 */
uint8_t* pal_get_default(void);

/** Copies one palette over another.
 *
 * \param pal1 the palette copied
 * \param pal2 the palette overwritten, 768 bytes
 *
 * \fatal "NULL Parameter." when either is missing.
 * \traced
 */
void pal_copy(const uint8_t* pal1, uint8_t* pal2);

/* ---- Palette files: the first 768 bytes are the palette ------------------------------------- */

/** Loads a palette file: its first 768 bytes, red, green, blue per entry, no header.
 *
 * \param fname the file's name
 * \return a new palette from malloc(), the caller's to free(); null when the file
 *         cannot be opened or holds fewer than 768 bytes (a recoverable failure)
 *
 * qlxpic makes such a file from a PNG picture's palette (`qlxpic palette pic.png
 * pal.qlx`).
 *
 * \diag "NAME File Open Error." when it cannot be opened; "File IO Read N bytes." when it
 * is short.
 * \fatal "NULL Parameter." for a missing name; "Memory Allocation Failure.".
 * \traced (and pal_load_fp() inside it)
 */
uint8_t* pal_load(const char* fname);

/** Reads a palette from an open file: 768 bytes from its current position.
 *
 * \param fp a file open for binary reading; left open, just after the palette
 * \return a new palette from malloc(); null when fewer than 768 bytes were left
 *
 * \diag "File IO Read N bytes." when the file is short.
 * \fatal "NULL Parameter." for a missing file; "Memory Allocation Failure.".
 * \traced
 */
uint8_t* pal_load_fp(FILE* fp);

/* ---- Writing the DAC ----------------------------------------------------------------------- */

/** Sets one entry of the DAC.
 *
 * \param col the colour index, taken modulo 256
 * \param red red, 0 to 255 (taken modulo 256; the DAC keeps the top 6 bits)
 * \param green green, likewise
 * \param blue blue, likewise
 *
 * \fatal "Function Requires Screen Initialisation." before screen_set_video_mode().
 * \traced
 */
void screen_put_pal(int col, int red, int green, int blue);

/** Sets all 256 entries of the DAC from a palette: what the screen shows changes at once.
 *
 * \param pal the palette, 768 bytes
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up; "NULL Parameter."
 * for a missing palette (zeq_check_palette()).
 * \traced
 */
void screen_block_set_pal(const uint8_t* pal);

/** Sets all 256 entries of the DAC to black: the screen goes black whatever it holds.
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \traced (and screen_block_set_pal() inside it)
 */
void screen_blank_pal(void);

/* ---- Fades --------------------------------------------------------------------------------- */

/** Fades the screen in from black to a palette: 63 steps, then the palette itself.
 *
 * \param pal the palette faded to
 * \param delaytime the fade's length in microseconds: each step waits delaytime / 64
 *        (500000 for half a second; below 64 no wait at all)
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up; "NULL Parameter."
 * for a missing palette.
 * \traced
 */
void screen_fade_in_pal(const uint8_t* pal, uint32_t delaytime);

/** Fades the screen from one palette to another: pal1, 63 steps, then pal2 itself.
 *
 * \param pal1 the palette faded from
 * \param pal2 the palette faded to
 * \param delaytime the fade's length in microseconds: each step waits delaytime / 64
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up; "NULL Parameter."
 * when either palette is missing.
 * \traced
 */
void screen_fade_to_pal(const uint8_t* pal1, const uint8_t* pal2, uint32_t delaytime);

/** Fades the screen out from a palette to black: 64 steps, the first showing pal itself,
 * then black.
 *
 * \param pal the palette faded from
 * \param delaytime the fade's length in microseconds: each step waits delaytime / 64
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up; "NULL Parameter."
 * for a missing palette.
 * \par Call trace
 * Traced under the name "Entering screen_fade_out_pal".
 */
void screen_fade_out_pal(const uint8_t* pal, uint32_t delaytime);

/* ---- Deriving palettes, in place ----------------------------------------------------------- */

/** Turns a palette grey, in place: each entry becomes (L, L, L) with L = (19595 R + 3850 G
 * + 9437 B) / 65536, 0 to 127 (white becomes 127: the grey version is darker).
 *
 * \param pal the palette, changed
 *
 * \fatal "NULL Parameter." for a missing palette.
 * \traced
 */
void pal_to_grey(uint8_t* pal);

/** Turns a palette into shades of red, in place: each entry becomes (L, 0, 0), L as for
 * pal_to_grey().
 *
 * \param pal the palette, changed
 *
 * \fatal "NULL Parameter." for a missing palette.
 * \traced
 */
void pal_to_red(uint8_t* pal);

/** Turns a palette into shades of green, in place: each entry becomes (0, L, 0).
 *
 * \param pal the palette, changed
 *
 * \fatal "NULL Parameter." for a missing palette.
 * \traced
 */
void pal_to_green(uint8_t* pal);

/** Turns a palette into shades of blue, in place: each entry becomes (0, 0, L).
 *
 * \param pal the palette, changed
 *
 * \fatal "NULL Parameter." for a missing palette.
 * \traced
 */
void pal_to_blue(uint8_t* pal);

/* ---- Matching colours ---------------------------------------------------------------------- */

/** The entry of a palette closest to a colour: the smallest largest difference of the
 * three components; ties go to the higher index. Entry 0 is never chosen.
 *
 * \param pal the palette
 * \param r red, 0 to 255 (taken modulo 256)
 * \param g green, likewise
 * \param b blue, likewise
 * \return a colour index, 1 to 255
 *
 * \fatal "NULL Parameter." for a missing palette.
 * \traced
 */
uint8_t pal_closest_color_rgb(const uint8_t* pal, int r, int g, int b);

/** Makes a remap table for buff_remap_colors(): each colour of pal2 to its closest colour
 * in pal1, colour 0 to 0.
 *
 * \param pal1 the palette mapped to
 * \param pal2 the palette mapped from
 * \return 256 new bytes from malloc(), the caller's to free()
 *
 * \fatal "NULL Parameter." when either palette is missing; "Memory Allocation Failure.".
 * \untraced (pal_closest_color_rgb() inside it is traced)
 */
uint8_t* pal_create_remap_index(const uint8_t* pal1, const uint8_t* pal2);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_PALETTE_H */
