/** \file
 * The sprite file: loading and saving a system's frames, by name or by stream, and the
 * run-length encoder that every defined frame goes through.
 *
 * \code
 * sprite_system* s = sprite_init(4, 64);
 * if (sprite_load("kelpo.qlx", s) != SPRITE_LOAD_OK) zeq_exit("Sprite Load Failed.");
 * // frames 0 .. s->number_loaded - 1 are the file's, with their collision rectangles
 * sprite_build_from_buff(s, s->number_loaded, painting, 0, 0, 15, 15);  // one more
 * if (!sprite_save("more.qlx", s)) puts("not written");
 * \endcode
 *
 * The file, little-endian throughout, no signature: a 16-bit frame count, then per frame
 * its width and height (a byte each, height 1 to 64), its width x height pixel bytes row
 * after row (0 transparent), a byte with its number of collision rectangles and 4 bytes
 * (x1, y1, x2, y2) for each. Example: one frame of 2 x 1 pixels, 7 and 0, with the
 * rectangle (0, 0)-(2, 1) is the eleven bytes 01 00 02 01 07 00 01 00 00 02 01. The tool
 * qlxsprite makes one from PNG frames: `qlxsprite encode out.qlx frame0.png frame1.png`.
 *
 * Loading appends the file's frames after those already defined. Failures to open or
 * read are results; misuse is fatal. Every operation here is traced.
 */
#ifndef ZEQ_SPRITEIO_H
#define ZEQ_SPRITEIO_H

#include <stdint.h>
#include <stdio.h>

#include "zeq/sprite.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Results of sprite_load() and sprite_load_fp(): 0 loaded, and why nothing was. */
enum zeq_sprite_load_result {
  SPRITE_LOAD_OK = 0,             /**< every frame of the file is loaded */
  SPRITE_LOAD_CANNOT_OPEN = 1,    /**< the file could not be opened (sprite_load() only) */
  SPRITE_LOAD_TOO_MANY = 2,       /**< more frames in the file than free entries */
  SPRITE_LOAD_DAMAGED = 3         /**< the file ends early, or holds a frame of no pixels or of over 64 rows */
};

/* ---- Loading: on any result but SPRITE_LOAD_OK the system is unchanged ------------------- */

/** Loads a sprite file's frames into a system, after the frames it holds.
 *
 * \param filename the file's name
 * \param sys the system; its frame table must have room for the file's frames
 * \return a #zeq_sprite_load_result: SPRITE_LOAD_OK, or why nothing was loaded
 *
 * The file's first frame gets the number number_loaded had before, so two loads of one
 * file give two sets of its frames. Then the background stores are resized
 * (sprite_optimise_mem()).
 *
 * \diag "NAME: File IO Error." when it cannot be opened; "N Sprites In File.", "Too Many
 * Frames (N).", "N Frames Available." and the reason for a damaged file as it reads.
 * \fatal "NULL Parameter." for a missing name or an absent system; "File I/O Failure."
 * for a read error; "Memory Allocation Failure.".
 * \traced (and sprite_load_fp() inside it)
 */
uint8_t sprite_load(const char* filename, sprite_system* sys);

/** Loads the frames of a sprite file from an open stream, at its current position.
 *
 * \param spritefile a stream open for binary reading; left open
 * \param sys the system
 * \return a #zeq_sprite_load_result (never SPRITE_LOAD_CANNOT_OPEN)
 *
 * \diag as sprite_load().
 * \fatal as sprite_load().
 * \traced
 */
uint8_t sprite_load_fp(FILE* spritefile, sprite_system* sys);

/* ---- Saving: 1 written, 0 not written or incomplete -------------------------------------- */

/** Saves every defined frame of a system as a sprite file (creating or emptying it).
 *
 * \param filename the file's name
 * \param sys the system; only its frames are written, nothing of its sprites
 * \return 1 written, 0 when it could not be opened or written whole. Note that success
 *         is 1 here and 0 for loading.
 *
 * A file saved and loaded into an empty system gives back the same frames: sizes,
 * pixels and rectangles.
 *
 * \diag "NAME: File IO Error." when it cannot be opened; "N Sprites to write.".
 * \fatal "NULL Parameter." for a missing name or an absent system; "File I/O Failure."
 * for a write error.
 * \traced (and sprite_save_fp() inside it)
 */
int32_t sprite_save(const char* filename, const sprite_system* sys);

/** Saves every defined frame of a system to an open stream, at its current position.
 *
 * \param sfile a stream open for binary writing; left open
 * \param sys the system
 * \return 1 written, 0 when a frame entry is missing (the stream then holds the frames
 *         before it) or the system holds more than 65535 frames
 *
 * \diag "N Sprites to write.".
 * \fatal as sprite_save().
 * \traced
 */
int32_t sprite_save_fp(FILE* sfile, const sprite_system* sys);

/* ---- The run-length encoder --------------------------------------------------------------- */

/** Builds a frame's run-length code stream (its pattern) from its width, height and data,
 * and raises the system's biggest_rle when the frame has more non-transparent pixels.
 * Loading and sprite_build_from_buff() call it; a program that changes a frame's data
 * calls it to rebuild the codes.
 *
 * \param sys the system the frame belongs to
 * \param srec the frame: width, height (at most 64) and data set; a pattern it held is
 *        replaced, not released (the caller's to free)
 *
 * Each row is a byte with its number of codes, then one byte a run: 0x10 + length for
 * non-zero pixels, the length alone for zeros, lengths 1 to 15.
 *
 * \fatal "NULL Parameter." for an absent system or frame; "Memory Allocation Failure.".
 * \traced
 */
void generate_rle(sprite_system* sys, sprite_data_rec* srec);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_SPRITEIO_H */
